#!/usr/bin/env bash
# packaging/windows/make-installer.sh BUILD_DIR OUT_DIR [SIGNING_KEY]: packs a Windows build folder
# (zelvo-vpn.exe, WebView2Loader.dll, release-facts.txt) into OUT_DIR:
#   zelvo-vpn-<version>-setup.exe                  the NSIS installer (the program stripped of its symbols)
#   zelvo-vpn-<version>-setup.exe.sha256           its SHA-256, in sha256sum's format
#   zelvo-vpn-<version>-setup.exe.statement.txt    its release statement, the exact bytes that are signed
#   zelvo-vpn-<version>-setup.exe.statement.json   product, platform, channel, version, size, sha256,
#                                                  signature, statement:
#                                                  what the service publishes beside the installer's URL
#                                                  (only with SIGNING_KEY, by scripts/sign-release-statement.sh)
# SIGNING_KEY is a PEM Ed25519 private key file. Prints the installer's path as its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_dir="${1:?usage: make-installer.sh BUILD_DIR OUT_DIR [SIGNING_KEY]}"
out_dir="${2:?usage: make-installer.sh BUILD_DIR OUT_DIR [SIGNING_KEY]}"
signing_key="${3:-}"

fail() { echo "make-installer: $*" >&2; exit 1; }
command -v makensis >/dev/null || fail "makensis is missing (Debian package nsis: bash scripts/install-deps.sh)"
facts="$build_dir/release-facts.txt"
[[ -f "$facts" ]] || fail "$facts is missing: not a configured build folder"
fact() { sed -n "s/^$1=//p" "$facts"; }
product_name="$(fact product_name)"
identifier="$(fact identifier)"
publisher="$(fact publisher)"
version="$(fact version)"
channel="$(fact channel)"
channel="${channel:-stable}"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the build's version \"$version\" is not three dotted numbers"
for file in zelvo-vpn.exe WebView2Loader.dll generated/zelvo-vpn.ico; do
  [[ -f "$build_dir/$file" ]] || fail "$build_dir/$file is missing: build the Windows program first"
done
if [[ -n "$signing_key" && ! -r "$signing_key" ]]; then fail "cannot read the signing key $signing_key"; fi

# ---- Authenticode: with a code-signing certificate named in the environment (authenticode-sign.sh),
# the program, the uninstaller and the installer are signed, in that order; WebView2Loader.dll keeps
# Microsoft's own signature.
authenticode_sign="$here/authenticode-sign.sh"
# makensis runs the uninstaller's signing from another folder: the files by their full paths.
for setting in ZELVO_AUTHENTICODE_CERT ZELVO_AUTHENTICODE_KEY ZELVO_AUTHENTICODE_PKCS12; do
  if [[ -n "${!setting:-}" ]]; then export "$setting=$(realpath -- "${!setting}")"; fi
done
authenticode=0
bash "$authenticode_sign" --configured || authenticode=$?
case "$authenticode" in
  0) authenticode=1 ;;
  1) authenticode=0; echo "make-installer: no code-signing certificate: the program and installer stay unsigned" >&2 ;;
  *) exit 1 ;;
esac

mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/zelvo-vpn.exe" "$build_dir/zelvo-vpn.exe"
cp "$build_dir/WebView2Loader.dll" "$stage/"
if [[ "$authenticode" == 1 ]]; then
  ZELVO_AUTHENTICODE_DESCRIPTION="$product_name" bash "$authenticode_sign" "$stage/zelvo-vpn.exe"
fi

base="zelvo-vpn-$version"
installer="$out_dir/$base-setup.exe"
nsis_signing=()
if [[ "$authenticode" == 1 ]]; then
  # Run by makensis on the uninstaller it made, before packing it: what an install writes is signed.
  nsis_signing=("-DAUTHENTICODE_SIGN=ZELVO_AUTHENTICODE_DESCRIPTION='$product_name' bash '$authenticode_sign'")
fi
makensis -V2 -INPUTCHARSET UTF8 "${nsis_signing[@]}" \
  "-DPRODUCT_NAME=$product_name" "-DIDENTIFIER=$identifier" "-DPUBLISHER=$publisher" "-DVERSION=$version" \
  "-DPROGRAM_DIR=$stage" "-DICON=$(cd "$build_dir" && pwd)/generated/zelvo-vpn.ico" "-DOUT_FILE=$installer" \
  "$here/zelvo-vpn.nsi" >&2
if [[ "$authenticode" == 1 ]]; then
  # Last: the digest and the release statement below are of the signed bytes.
  ZELVO_AUTHENTICODE_DESCRIPTION="$product_name Setup" bash "$authenticode_sign" "$installer"
fi

(cd "$out_dir" && sha256sum "$base-setup.exe" > "$base-setup.exe.sha256")

# The statement names what is installed, so that a signature cannot be moved to another product,
# platform, channel, version or file (docs/update-protocol.md); the signing script writes it.
statement="$installer.statement.txt"
rm -f "$installer.statement.json"
statement_of=(bash "$repo/scripts/sign-release-statement.sh" --installer "$installer" --version "$version"
  --product "$identifier" --platform WINDOWS --channel "$channel")
if [[ -n "$signing_key" ]]; then
  "${statement_of[@]}" --key "$signing_key" --out "$installer.statement.json"
  node -e 'const fs = require("fs");
    fs.writeFileSync(process.argv[2], JSON.parse(fs.readFileSync(process.argv[1], "utf8")).statement);' \
    "$installer.statement.json" "$statement"
else
  "${statement_of[@]}" --statement-only --out "$statement"
  echo "make-installer: no signing key given: $statement is not signed" >&2
fi
echo "$installer"
