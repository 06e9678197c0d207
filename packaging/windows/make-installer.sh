#!/usr/bin/env bash
# packaging/windows/make-installer.sh BUILD_DIR OUT_DIR [SIGNING_KEY]: packs a Windows build folder
# (zelvo-vpn.exe, WebView2Loader.dll, release-facts.txt) into OUT_DIR:
#   zelvo-vpn-<version>-setup.exe           the NSIS installer (the program stripped of its symbols)
#   zelvo-vpn-<version>-setup.exe.sha256    its SHA-256, in sha256sum's format
#   zelvo-vpn-<version>-release.txt         the release statement (the exact bytes that are signed)
#   zelvo-vpn-<version>-release.sig         Base64 of its Ed25519 signature   (only with SIGNING_KEY)
#   zelvo-vpn-<version>-release.json        version, size, sha256, signature: what the service publishes
#                                           beside the installer's URL        (only with SIGNING_KEY)
# SIGNING_KEY is a PEM Ed25519 private key file. Prints the installer's path as its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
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
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the build's version \"$version\" is not three dotted numbers"
for file in zelvo-vpn.exe WebView2Loader.dll generated/zelvo-vpn.ico; do
  [[ -f "$build_dir/$file" ]] || fail "$build_dir/$file is missing: build the Windows program first"
done
if [[ -n "$signing_key" && ! -r "$signing_key" ]]; then fail "cannot read the signing key $signing_key"; fi

mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/zelvo-vpn.exe" "$build_dir/zelvo-vpn.exe"
cp "$build_dir/WebView2Loader.dll" "$stage/"

base="zelvo-vpn-$version"
installer="$out_dir/$base-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DPRODUCT_NAME=$product_name" "-DIDENTIFIER=$identifier" "-DPUBLISHER=$publisher" "-DVERSION=$version" \
  "-DPROGRAM_DIR=$stage" "-DICON=$(cd "$build_dir" && pwd)/generated/zelvo-vpn.ico" "-DOUT_FILE=$installer" \
  "$here/zelvo-vpn.nsi" >&2

sha256="$(sha256sum "$installer" | cut -d' ' -f1)"
size="$(stat -c %s "$installer")"
(cd "$out_dir" && sha256sum "$base-setup.exe" > "$base-setup.exe.sha256")

# The statement: what is installed, named so that a signature cannot be moved to another product,
# version or file. UTF-8, LF line ends, exactly these five lines.
statement="$out_dir/$base-release.txt"
printf 'zelvo-vpn-release 1\nproduct %s\nversion %s\nsize %s\nsha256 %s\n' \
  "$identifier" "$version" "$size" "$sha256" > "$statement"
rm -f "$out_dir/$base-release.sig" "$out_dir/$base-release.json"
if [[ -n "$signing_key" ]]; then
  signature="$(openssl pkeyutl -sign -rawin -inkey "$signing_key" -in "$statement" | base64 -w0)"
  printf '%s\n' "$signature" > "$out_dir/$base-release.sig"
  printf '{"version":"%s","size":%s,"sha256":"%s","signature":"%s"}\n' \
    "$version" "$size" "$sha256" "$signature" > "$out_dir/$base-release.json"
else
  echo "make-installer: no signing key given: $statement is not signed" >&2
fi
echo "$installer"
