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
#
# Authenticode (Windows' own code signature; without it SmartScreen warns about an unknown publisher):
#   --authenticode-cert CERT.pem --authenticode-key KEY.pem   the code-signing certificate (with its
#                                       chain) and key, or
#   --authenticode-pkcs12 FILE.p12      both in one PKCS#12 file, its password in ZELVO_AUTHENTICODE_PASSWORD
#   --timestamp-url URL                 an RFC 3161 timestamp server, so signatures outlive the certificate
# (or the same as ZELVO_AUTHENTICODE_CERT/_KEY/_PKCS12/_TIMESTAMP_URL). The program, the uninstaller
# and the setup are signed in that order; without a certificate they stay unsigned (one warning).
# Package manager (winget): --installer-url URL (the https address the setup is published at) and
# optionally --release-notes-url URL write OUT_DIR/winget/ with the release's manifests.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
out_dir="${1:?usage: package-windows.sh OUT_DIR --signing-key KEY.pem | --unsigned [cmake options]}"
shift
signing_key="${ZELVO_RELEASE_SIGNING_KEY:-}"
installer_url="${ZELVO_RELEASE_INSTALLER_URL:-}"
release_notes_url="${ZELVO_RELEASE_NOTES_URL:-}"
unsigned=""
cmake_options=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --signing-key) signing_key="${2:?--signing-key needs a file}"; shift 2 ;;
    --signing-key=*) signing_key="${1#--signing-key=}"; shift ;;
    # ---- Authenticode and the package manager's manifests
    --authenticode-cert) export ZELVO_AUTHENTICODE_CERT="${2:?--authenticode-cert needs a file}"; shift 2 ;;
    --authenticode-key) export ZELVO_AUTHENTICODE_KEY="${2:?--authenticode-key needs a file}"; shift 2 ;;
    --authenticode-pkcs12) export ZELVO_AUTHENTICODE_PKCS12="${2:?--authenticode-pkcs12 needs a file}"; shift 2 ;;
    --timestamp-url) export ZELVO_AUTHENTICODE_TIMESTAMP_URL="${2:?--timestamp-url needs a URL}"; shift 2 ;;
    --installer-url) installer_url="${2:?--installer-url needs a URL}"; shift 2 ;;
    --release-notes-url) release_notes_url="${2:?--release-notes-url needs a URL}"; shift 2 ;;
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
installer="$(bash "$repo/packaging/windows/make-installer.sh" "$build_dir" "$out_dir" "$signing_key" | tail -n1)"

# ---- the package manager's manifests, of the setup as signed
if [[ -n "$installer_url" ]]; then
  fact() { sed -n "s/^$1=//p" "$build_dir/release-facts.txt"; }
  site_domain="$(sed -n 's/^ZELVO_SITE_DOMAIN:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
  winget_options=(--out "$out_dir/winget" --version "$(fact version)" --installer "$installer"
    --installer-url "$installer_url" --product-name "$(fact product_name)" --publisher "$(fact publisher)"
    --product-code "$(fact identifier)" --site-url "https://${site_domain:-zelvovpn.com}/")
  if [[ -n "$release_notes_url" ]]; then winget_options+=(--release-notes-url "$release_notes_url"); fi
  rm -rf "$out_dir/winget"
  node "$repo/packaging/windows/winget-manifests.mjs" "${winget_options[@]}" >/dev/null
else
  echo "package-windows: no --installer-url: no winget manifests written" >&2
fi
echo "$installer"
