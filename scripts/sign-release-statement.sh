#!/usr/bin/env bash
# scripts/sign-release-statement.sh --key KEY.pem --installer FILE --version VERSION --platform WINDOWS|LINUX
#   [--channel stable|beta] [--product ID] [--out FILE.json]
# scripts/sign-release-statement.sh --statement-only --installer FILE --version VERSION --platform P [...]
#
# Writes the signed release statement of an installer as JSON (to --out, else standard output):
#   {"product": …, "platform": …, "channel": …, "version": …, "size": …, "sha256": …, "signature": …,
#    "statement": …}
# "statement" is the exact signed text; "signature" is Base64 of its Ed25519 signature with KEY.pem
# (a PKCS#8 PEM Ed25519 private key, as `openssl genpkey -algorithm ed25519` writes). The product
# defaults to the identifier in CMakeLists.txt, the channel to stable. --statement-only writes the
# statement text alone (unsigned, no key needed). The protocol is described in docs/update-protocol.md.
# The releaser names the key file; no release key lives in the repository (demo/certs holds a
# TEST-ONLY key that only builds configured with ZELVO_DEMO_TRUST=ON trust).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/release-key-signing.sh
source "$root/scripts/lib/release-key-signing.sh"

key="" installer="" version="" product="" out="" platform="" channel="stable" statement_only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key="$2"; shift 2 ;;
    --installer) installer="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --product) product="$2"; shift 2 ;;
    --platform) platform="$2"; shift 2 ;;
    --channel) channel="$2"; shift 2 ;;
    --statement-only) statement_only=1; shift ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "sign-release-statement: unknown argument $1" >&2; exit 2 ;;
  esac
done
if { [ -z "$key" ] && [ -z "$statement_only" ]; } || [ -z "$installer" ] || [ -z "$version" ] || [ -z "$platform" ]; then
  echo "usage: $0 --key KEY.pem | --statement-only --installer FILE --version VERSION --platform WINDOWS|LINUX" \
    "[--channel stable|beta] [--product ID] [--out FILE]" >&2
  exit 2
fi
[ -n "$statement_only" ] || [ -r "$key" ] || { echo "sign-release-statement: cannot read the key file $key" >&2; exit 1; }
[ -f "$installer" ] || { echo "sign-release-statement: no installer at $installer" >&2; exit 1; }
product="$(statement_product sign-release-statement "$root" "$product")"
# The same forms the launcher accepts: no space or line break can reach the signed text.
[[ "$version" =~ ^[0-9]{1,9}(\.[0-9]{1,9})*(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$ ]] || {
  echo "sign-release-statement: '$version' is not a dotted version number (e.g. 5.1.0 or 5.1.0-beta.1)" >&2; exit 1; }
[[ "$platform" =~ ^(WINDOWS|LINUX)$ ]] || { echo "sign-release-statement: the platform is WINDOWS or LINUX, not '$platform'" >&2; exit 1; }
[[ "$channel" =~ ^(stable|beta)$ ]] || { echo "sign-release-statement: the channel is stable or beta, not '$channel'" >&2; exit 1; }
# A stable build refuses pre-releases: one on the stable channel would reach nobody.
if [[ "$channel" == stable && "$version" == *-* ]]; then
  echo "sign-release-statement: $version is a pre-release: sign it for the beta channel (--channel beta)" >&2; exit 1
fi

size="$(stat -c %s "$installer")"
[ "$size" -gt 0 ] || { echo "sign-release-statement: the installer is empty" >&2; exit 1; }
sha256="$(sha256sum "$installer" | cut -d ' ' -f 1)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The statement's one definition in the scripts (docs/update-protocol.md; the launcher and the demo build
# the same bytes, tests/unit/release_statement_forms_test.cpp compares them).
printf 'zelvo-vpn-release 2\nproduct %s\nplatform %s\nchannel %s\nversion %s\nsize %s\nsha256 %s\n' \
  "$product" "$platform" "$channel" "$version" "$size" "$sha256" > "$work/statement"
if [ -n "$statement_only" ]; then
  write_to_out "$out" "$work/statement"
  exit 0
fi
sign_with_release_key "$key" "$work/statement"
node -e '
const fs = require("fs");
const [statementFile, product, platform, channel, version, size, sha256, signature] = process.argv.slice(1);
process.stdout.write(JSON.stringify({ product, platform, channel, version, size: Number(size), sha256, signature,
  statement: fs.readFileSync(statementFile, "utf8") }, null, 2) + "\n");
' "$work/statement" "$product" "$platform" "$channel" "$version" "$size" "$sha256" "$signature" > "$work/signed.json"
write_to_out "$out" "$work/signed.json"
