#!/usr/bin/env bash
# scripts/check-layering.sh BUILD_DIR: holds the layers to their rules.
#  1. host/ and hosting/ (and what tools/ and bench/ take from the shell) name no platform header.
#  2. Nothing in shell/ includes the host, except each backend's entry (its composition root).
#  3. host/ and hosting/ compile for Windows (MinGW-w64, syntax only).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: check-layering.sh BUILD_DIR}"
status=0

# C and C++ sources only: bench/ also holds scripts that set up the program's environment, and a
# reference program of the platform's own (bench/reference_*) that is no product code.
platform_includes=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.c' --exclude='reference_*' \
  '#include "shell/(posix|gtk|win32)|<(unistd|fcntl|poll|spawn|pwd|dlfcn|windows)\.h>|<sys/|XDG_|getenv\("HOME' \
  host hosting tools bench || true)
if [ -n "$platform_includes" ]; then
  echo "platform code in the portable layers:"; echo "$platform_includes"; status=1
fi

upward=$(grep -rnE '#include "(host|hosting)/' shell | grep -vE '^shell/[a-z0-9]+/[a-z0-9]+_entry\.cpp:' || true)
if [ -n "$upward" ]; then
  echo "shell/ includes the host:"; echo "$upward"; status=1
fi

# The libraries' headers the portable code uses, without the rest of the Linux include tree.
compiler=x86_64-w64-mingw32-g++-posix
if command -v "$compiler" >/dev/null; then
  headers=$(mktemp -d)
  trap 'rm -rf "$headers"' EXIT
  ln -s /usr/include/nlohmann "$headers/nlohmann"
  ln -s /usr/include/brotli "$headers/brotli"
  ln -s /usr/include/qrencode.h "$headers/qrencode.h"
  ln -s /usr/include/sodium.h "$headers/sodium.h"
  ln -s /usr/include/sodium "$headers/sodium"
  ln -s /usr/include/x86_64-linux-gnu/curl "$headers/curl"
  mkdir -p "$headers/generated"
  cp "$build/generated/zelvo_build_settings.h" "$headers/generated/zelvo_build_settings.h"
  export compiler headers
  if ! find host hosting -name '*.cpp' | sort | xargs -P "${ZELVO_JOBS:-2}" -I{} sh -c \
      '"$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -I. -I"$headers/generated" -idirafter "$headers" \
         -DCURL_STATICLIB {} || { echo "does not compile for Windows: {}"; exit 1; }'; then
    status=1
  fi
else
  echo "$compiler is missing: install g++-mingw-w64-x86-64-posix"; status=1
fi

[ "$status" -eq 0 ] && echo "layering: ok"
exit "$status"
