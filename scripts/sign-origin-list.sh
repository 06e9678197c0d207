#!/usr/bin/env bash
# scripts/sign-origin-list.sh --key KEY.pem --issued UNIX_SECONDS [--product ID] [--out FILE.json] ORIGIN...
# scripts/sign-origin-list.sh --statement-only --issued UNIX_SECONDS [--product ID] ORIGIN...
#
# Writes the service's signed origin list as the service answers GET /api/v1/origins (to --out, else
# standard output): {"statement": …, "signature": …}. "statement" is the exact signed text
#   zelvo-vpn-origins 1 / product <ID> / issued <UNIX_SECONDS> / origin <ORIGIN> (one line each, LF)
# and "signature" Base64 of its Ed25519 signature with KEY.pem, the release key (a PKCS#8 PEM Ed25519
# private key). 1 to 8 origins, each https://host[:port] in lower case; --issued must grow with every
# new list (the launcher keeps only a newer one). The product defaults to the identifier in CMakeLists.txt.
# --statement-only writes the text alone (unsigned, no key needed). See docs/service-origins.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/release-key-signing.sh
source "$root/scripts/lib/release-key-signing.sh"

key="" issued="" product="" out="" statement_only=""
origins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key="$2"; shift 2 ;;
    --issued) issued="$2"; shift 2 ;;
    --product) product="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --statement-only) statement_only=1; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    -*) echo "sign-origin-list: unknown argument $1" >&2; exit 2 ;;
    *) origins+=("$1"); shift ;;
  esac
done
if { [ -z "$key" ] && [ -z "$statement_only" ]; } || [ -z "$issued" ] || [ "${#origins[@]}" -eq 0 ]; then
  echo "usage: $0 --key KEY.pem | --statement-only --issued UNIX_SECONDS [--product ID] [--out FILE] ORIGIN..." >&2
  exit 2
fi
[ -n "$statement_only" ] || [ -r "$key" ] || { echo "sign-origin-list: cannot read the key file $key" >&2; exit 1; }
product="$(statement_product sign-origin-list "$root" "$product")"
# The same forms the launcher accepts, so a list it would refuse is never signed.
[[ "$issued" =~ ^(0|[1-9][0-9]{0,18})$ ]] || { echo "sign-origin-list: --issued is a number of seconds, not '$issued'" >&2; exit 1; }
[ "${#origins[@]}" -le 8 ] || { echo "sign-origin-list: at most 8 origins, not ${#origins[@]}" >&2; exit 1; }
origin_form='^https://([a-z0-9-]+(\.[a-z0-9-]+)*|\[[0-9a-f:.]+\])(:[1-9][0-9]{0,4})?$'
seen=" "
for origin in "${origins[@]}"; do
  [[ "$origin" =~ $origin_form ]] || {
    echo "sign-origin-list: '$origin' is not https://host[:port] in lower case (no path, query or credentials)" >&2; exit 1; }
  port="${origin##*:}"
  if [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -gt 65535 ]; then echo "sign-origin-list: bad port in $origin" >&2; exit 1; fi
  [[ "$seen" != *" $origin "* ]] || { echo "sign-origin-list: $origin is listed twice" >&2; exit 1; }
  seen+="$origin "
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{
  printf 'zelvo-vpn-origins 1\nproduct %s\nissued %s\n' "$product" "$issued"
  printf 'origin %s\n' "${origins[@]}"
} > "$work/statement"
if [ -n "$statement_only" ]; then
  write_to_out "$out" "$work/statement"
  exit 0
fi
sign_with_release_key "$key" "$work/statement"
node -e '
const fs = require("fs");
const [statementFile, signature] = process.argv.slice(1);
process.stdout.write(JSON.stringify({ statement: fs.readFileSync(statementFile, "utf8"), signature }, null, 2) + "\n");
' "$work/statement" "$signature" > "$work/signed.json"
write_to_out "$out" "$work/signed.json"
