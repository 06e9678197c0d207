#!/usr/bin/env bash
# packaging/windows/authenticode-sign.sh FILE: signs one Windows file in place with Authenticode
# (osslsigncode, SHA-256), with the releaser's code-signing certificate named in the environment:
#   ZELVO_AUTHENTICODE_CERT + ZELVO_AUTHENTICODE_KEY   the certificate (PEM, with its chain if any) and
#                                                      its private key (PEM or DER)
#   ZELVO_AUTHENTICODE_PKCS12                          or one PKCS#12 file holding both, whose password,
#   ZELVO_AUTHENTICODE_PASSWORD                        if any, is here (never on a command line)
#   ZELVO_AUTHENTICODE_TIMESTAMP_URL                   an RFC 3161 timestamp server (optional): the
#                                                      signature then outlives the certificate
# `authenticode-sign.sh --configured` exits 0 when a certificate is named, 1 when none is, and
# fails when the settings are incomplete. The signature names the product and its site; a file is
# replaced only once it is signed.
set -euo pipefail

fail() { echo "authenticode-sign: $*" >&2; exit 2; }
cert="${ZELVO_AUTHENTICODE_CERT:-}"
key="${ZELVO_AUTHENTICODE_KEY:-}"
pkcs12="${ZELVO_AUTHENTICODE_PKCS12:-}"
timestamp_url="${ZELVO_AUTHENTICODE_TIMESTAMP_URL:-}"

if [[ -n "$pkcs12" ]]; then
  [[ -z "$cert$key" ]] || fail "name either a certificate and key or a PKCS#12 file, not both"
  [[ -r "$pkcs12" ]] || fail "cannot read the PKCS#12 file $pkcs12"
elif [[ -n "$cert$key" ]]; then
  [[ -n "$cert" && -n "$key" ]] || fail "a certificate needs its key and a key its certificate"
  [[ -r "$cert" ]] || fail "cannot read the certificate $cert"
  [[ -r "$key" ]] || fail "cannot read the key $key"
fi
configured() { [[ -n "$pkcs12$cert" ]]; }
if [[ "${1:-}" == "--configured" ]]; then configured; exit; fi

file="${1:?usage: authenticode-sign.sh FILE | --configured}"
[[ -f "$file" ]] || fail "no file $file"
configured || fail "no code-signing certificate is named (ZELVO_AUTHENTICODE_CERT/_KEY or _PKCS12)"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (bash scripts/install-deps.sh)"

options=(-h sha256 -n "${ZELVO_AUTHENTICODE_DESCRIPTION:-Zelvo VPN}" -i "${ZELVO_AUTHENTICODE_URL:-https://zelvovpn.com/}")
if [[ -n "$pkcs12" ]]; then
  options+=(-pkcs12 "$pkcs12")
else
  options+=(-certs "$cert" -key "$key")
fi
if [[ -n "$timestamp_url" ]]; then options+=(-ts "$timestamp_url"); fi

signed="$(mktemp "$file.signing.XXXXXX")"
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
if [[ -n "$pkcs12" && -n "${ZELVO_AUTHENTICODE_PASSWORD:-}" ]]; then
  # The password reaches osslsigncode through a pipe it reads, not its arguments (which anyone sees).
  osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$ZELVO_AUTHENTICODE_PASSWORD") \
    -in "$file" -out "$signed" >/dev/null || fail "signing $file failed"
else
  osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null || fail "signing $file failed"
fi
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
