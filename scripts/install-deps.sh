#!/usr/bin/env bash
# Installs every Debian package the build, the demo service and the tests need.
# Safe to run again: apt skips what is already there.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake pkg-config make
  # the Windows program: MinGW-w64, the icon maker's PNG reader, Debian's sources of the Windows
  # libraries and what builds them (scripts/build-windows-deps.sh), Wine for its tests
  g++-mingw-w64-x86-64-posix libpng-dev dpkg-dev autoconf automake libtool wine wine64
  # the WebView2 SDK package check (scripts/fetch-webview2-sdk.sh; dotnet itself is not a Debian package)
  unzip
  # the Windows installer (makensis)
  nsis
  # a Russian user locale for Wine's programs (localedef's sources; the tests build it privately)
  locales
  # Authenticode signatures of the Windows release (scripts/package-windows.sh) and their check in the tests
  osslsigncode
  # Linux shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev
  # host
  libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev libsodium-dev libssl-dev ca-certificates
  # QR code of the subscription URL
  libqrencode-dev
  # Debian package (cpack -G DEB: dpkg-shlibdeps and file) and its checks
  dpkg-dev file appstream
  # unit tests
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing: clang with libFuzzer and the sanitizers' runtimes
  clang-14 libclang-rt-14-dev
  # the C and C++ layout check (scripts/check-format.sh)
  clang-format-14
  # the shell scripts' check (scripts/check-shell.sh)
  shellcheck
  # program tests: X server, window tools, session bus, WebDriver, screenshots
  xvfb xauth x11-utils x11-apps imagemagick dbus dbus-x11 webkit2gtk-driver
  xdotool openbox desktop-file-utils zbar-tools
  # the side-by-side benchmark's network namespace (bench/compare.sh)
  iproute2 util-linux
  # page tests and the demo service
  chromium openssl
)

# Node.js 20 with npm: Debian's nodejs package, unless a newer one is already here.
if ! command -v node >/dev/null 2>&1; then PACKAGES+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The WebView2 SDK for the Windows build (NuGet through dotnet, verified, cached outside the clone).
bash "$(dirname "$0")/fetch-webview2-sdk.sh" >/dev/null
