#!/usr/bin/env bash
# scripts/package-windows.sh OUT_DIR --signing-key KEY.pem | --unsigned [cmake -D options...]: the Windows
# release.
# Builds the program for release (CMAKE_BUILD_TYPE Release, no test settings) in
# ${ZELVO_PACKAGE_BUILD_DIR:-build-windows-release} and writes into OUT_DIR:
#   zelvo-vpn-<version>-setup.exe           the installer (NSIS; the program stripped)
#   zelvo-vpn-<version>-setup.exe.sha256    its SHA-256
#   zelvo-vpn-<version>-setup.exe.statement.txt   its release statement
#   zelvo-vpn-<version>-setup.exe.statement.json  the signed statement the service publishes (with the
#                                                 signing key only)
# The signing key (--signing-key, or ZELVO_RELEASE_SIGNING_KEY) is the releaser's own Ed25519 private key
# in PEM form, kept outside the repository. Its public half is built into the program as the key that
# update statements must be signed with, unless -DZELVO_UPDATE_PUBLIC_KEY=... names another. Without a key
# the script stops, unless --unsigned asks for a release that refuses every update (a look at the
# installer, never one to publish).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
out_dir="${1:?usage: package-windows.sh OUT_DIR --signing-key KEY.pem | --unsigned [cmake options]}"
shift
signing_key="${ZELVO_RELEASE_SIGNING_KEY:-}"
unsigned=""
cmake_options=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --signing-key) signing_key="${2:?--signing-key needs a file}"; shift 2 ;;
    --signing-key=*) signing_key="${1#--signing-key=}"; shift ;;
    --unsigned) unsigned=1; shift ;;
    *) cmake_options+=("$1"); shift ;;
  esac
done
build_dir="${ZELVO_PACKAGE_BUILD_DIR:-$repo/build-windows-release}"

# A release trusts no test certificate or key and carries no test version: whatever the folder's cache
# holds, the three trust settings start empty.
options=(-DCMAKE_BUILD_TYPE=Release -DZELVO_TESTING=OFF -DZELVO_TRUSTED_DEV_CERT= -DZELVO_EXTRA_ROOT_CA=
  -DZELVO_UPDATE_PUBLIC_KEY= -DZELVO_VERSION_OVERRIDE=)
if [[ -n "$signing_key" ]]; then
  [[ -r "$signing_key" ]] || { echo "package-windows: cannot read the signing key $signing_key" >&2; exit 1; }
  signing_key="$(cd "$(dirname "$signing_key")" && pwd)/$(basename "$signing_key")"
  # The raw 32-byte Ed25519 public key is the last 32 bytes of its DER form.
  public_key="$(openssl pkey -in "$signing_key" -pubout -outform DER | tail -c 32 | base64 -w0)"
  options+=(-DZELVO_UPDATE_PUBLIC_KEY="$public_key")
elif [[ -n "$unsigned" ]]; then
  echo "package-windows: --unsigned: the release statement stays unsigned and the program refuses every update" >&2
else
  echo "package-windows: no signing key (--signing-key KEY.pem or ZELVO_RELEASE_SIGNING_KEY);" \
    "--unsigned builds a release that refuses every update" >&2
  exit 2
fi
# The caller's options come last and win.
bash "$repo/scripts/build-windows.sh" "$build_dir" "${options[@]}" "${cmake_options[@]}"
if ! grep -q '^ZELVO_UPDATE_PUBLIC_KEY:[A-Z]*=.' "$build_dir/CMakeCache.txt"; then
  echo "package-windows: the program has no update key and will refuse every update" >&2
  [[ -n "$unsigned" ]] || exit 2
fi
bash "$repo/packaging/windows/make-installer.sh" "$build_dir" "$out_dir" "$signing_key"
