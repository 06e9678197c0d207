#!/usr/bin/env bash
# scripts/build-windows.sh BUILD_DIR [cmake -D options...]: cross-builds the Windows program
# BUILD_DIR/zelvo-vpn.exe (64-bit, GUI, static) with MinGW-w64, and puts Microsoft's
# WebView2Loader.dll (x64) beside it. The Windows libraries come from Debian's source packages,
# built once per machine by scripts/build-windows-deps.sh; the WebView2 SDK from NuGet, restored
# and verified by scripts/fetch-webview2-sdk.sh.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:?usage: build-windows.sh BUILD_DIR [cmake options]}"; shift
bash "$repo/scripts/page-deps.sh"
prefix="$(bash "$repo/scripts/build-windows-deps.sh")"
webview2_sdk="$(bash "$repo/scripts/fetch-webview2-sdk.sh" | tail -n1)"
export ZELVO_WIN_DEPS_PREFIX="$prefix"
# A build configured against another prefix keeps that prefix's libraries in its cache: start afresh.
if [[ -f "$build_dir/CMakeCache.txt" ]] && ! grep -qx "ZELVO_WIN_DEPS_PREFIX:[A-Z]*=$prefix" "$build_dir/CMakeCache.txt"; then
  rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
fi
cmake -S "$repo" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DZELVO_WIN_DEPS_PREFIX="$prefix" -DZELVO_WEBVIEW2_SDK_DIR="$webview2_sdk" -DZELVO_BACKEND=win32 "$@" >/dev/null
# ZELVO_BUILD_TARGETS (space-separated) builds only those targets.
targets=()
for target in ${ZELVO_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "${ZELVO_JOBS:-2}" "${targets[@]}"
