# shellcheck shell=bash
# Sourced by the scripts that sign a statement with the release key (sign-release-statement.sh,
# sign-origin-list.sh): the product they name, and the statement written out alone or signed.

# The product named in a statement: PRODUCT when given, else the identifier in CMakeLists.txt; in the
# form the launcher accepts (printable, no space), so no space or line break reaches the signed text.
statement_product() {  # statement_product SCRIPT_NAME ROOT [PRODUCT]
  local product="${3:-}"
  if [ -z "$product" ]; then
    product="$(sed -n 's/^set(ZELVO_IDENTIFIER "\([^"]*\)").*/\1/p' "$2/CMakeLists.txt" | head -n 1)"
  fi
  [[ "$product" =~ ^[!-~]{1,100}$ ]] || { echo "$1: bad product '$product'" >&2; return 1; }
  printf '%s' "$product"
}

# Sets `signature` to the Base64 of FILE's Ed25519 signature with KEY (a PKCS#8 PEM private key, as
# `openssl genpkey -algorithm ed25519` writes).
sign_with_release_key() {  # sign_with_release_key KEY FILE
  openssl pkeyutl -sign -rawin -inkey "$1" -in "$2" -out "$2.signature"
  # shellcheck disable=SC2034  # read by the script that sources this file
  signature="$(base64 -w 0 < "$2.signature")"
}

# Copies FILE to OUT, or to standard output when OUT is empty.
write_to_out() {  # write_to_out OUT FILE
  if [ -n "$1" ]; then cp "$2" "$1"; else cat "$2"; fi
}
