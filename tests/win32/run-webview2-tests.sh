#!/usr/bin/env bash
# tests/win32/run-webview2-tests.sh [BUILD_DIR]
# Cross-builds, against the pinned WebView2 SDK (scripts/fetch-webview2-sdk.sh), the handler and
# runtime/loader tests and two fake loader DLLs with MinGW-w64, then runs them under Wine in a
# fresh prefix:
#   1. the GoogleTest suites: the handlers, runtime detection and loader pinning, and the view:
#      its start-up failures (fake loaders and environments, and the pinned fake loader DLL) and,
#      on stand-in WebView2 objects, its settings, navigation and frame rules, bridge answers, new
#      windows, served files, process failures and recreation, focus, background, memory level,
#      and the unload while hidden with its return (a show while the browser process still ends,
#      quit and a second launch while unloaded, a view that cannot be made again);
#   2. the start-up check end to end, with the registry prepared by Wine's own `reg`: no runtime,
#      runtime but no loader, a loader with the wrong digest, the right loader, a stale registry
#      entry the loader does not confirm, and Microsoft's own loader with no runtime.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$repo/build-win32-webview2}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

cxx=x86_64-w64-mingw32-g++-posix
cc=x86_64-w64-mingw32-gcc-posix
sdk="$(bash "$repo/scripts/fetch-webview2-sdk.sh" | tail -n1)"
# The runtime version the SDK was made for, as the backend's build takes it from the options header.
target_version="$(sed -n 's/^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L"\([0-9.]*\)".*/\1/p' \
  "$sdk/build/native/include/WebView2EnvironmentOptions.h")"
[[ -n "$target_version" ]] || { echo "the WebView2 SDK's options header names no target version"; exit 1; }
cxxflags=(-std=c++20 -O1 -Wall -Wextra -Werror -I"$repo" -isystem "$repo/shell/win32/sdk_shim"
  -isystem "$sdk/build/native/include" -DUNICODE -D_UNICODE "-DZELVO_WEBVIEW2_TARGET_VERSION=L\"$target_version\"")
gtest_src=/usr/src/googletest/googletest
jobs="${ZELVO_JOBS:-2}"

echo "== build ($build)"
# Runs the queued compiler commands, at most $jobs at a time; fails when any of them fails.
pids=()
run() {
  "$@" &
  pids+=($!)
  if [[ "${#pids[@]}" -ge "$jobs" ]]; then finish; fi
}
finish() {
  local pid status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  pids=()
  [[ "$status" -eq 0 ]] || { echo "build failed"; exit 1; }
}

if [[ ! -f "$build/gtest-all.o" ]]; then
  run "$cxx" -std=c++20 -O1 -I"$gtest_src/include" -I"$gtest_src" -c "$gtest_src/src/gtest-all.cc" -o "$build/gtest-all.o"
  run "$cxx" -std=c++20 -O1 -I"$gtest_src/include" -c "$gtest_src/src/gtest_main.cc" -o "$build/gtest_main.o"
  finish
fi
run "$cc" -O1 -Wall -Werror -shared -static -o "$build/fake_webview2_loader.dll" "$repo/tests/win32/fake_webview2_loader.c" -lole32
run "$cc" -O1 -Wall -Werror -shared -static -o "$build/fake_dll_without_export.dll" \
  "$repo/tests/win32/fake_dll_without_export.c"
finish

shell_sources=("$repo/shell/win32/webview2_runtime.cpp" "$repo/shell/win32/file_sha256.cpp" "$repo/shell/win32/win32_text.cpp")
view_sources=("$repo/shell/win32/webview2_view.cpp" "$repo/shell/win32/webview2_app_origin.cpp"
  "$repo/shell/win32/webview2_bridge_transport.cpp" "$repo/shell/win32/webview2_dev_certificate.cpp"
  "$repo/shell/win32/webview2_resource_response.cpp" "$repo/shell/win32/webview2_environment_options.cpp")
link=(-static -lbcrypt -lole32 -luuid)
run "$cxx" "${cxxflags[@]}" -I"$gtest_src/include" -o "$build/webview2_handlers_test.exe" \
  "$repo/tests/win32/webview2_handlers_test.cpp" "$build/gtest-all.o" "$build/gtest_main.o" "${link[@]}"
run "$cxx" "${cxxflags[@]}" -I"$gtest_src/include" -o "$build/webview2_runtime_test.exe" \
  "$repo/tests/win32/webview2_runtime_test.cpp" "${shell_sources[@]}" "$build/gtest-all.o" "$build/gtest_main.o" \
  "${link[@]}"
run "$cxx" "${cxxflags[@]}" -I"$gtest_src/include" -o "$build/webview2_view_test.exe" \
  "$repo/tests/win32/webview2_view_test.cpp" "${view_sources[@]}" "${shell_sources[@]}" "$build/gtest-all.o" \
  "$build/gtest_main.o" "${link[@]}" -lshlwapi
run "$cxx" "${cxxflags[@]}" -municode -o "$build/webview2_start_probe.exe" \
  "$repo/tests/win32/webview2_start_probe.cpp" "${shell_sources[@]}" "${link[@]}"
finish

echo "== wine prefix"
# shellcheck source=scripts/lib/wine-suite.sh
source "$repo/scripts/lib/wine-suite.sh"
fresh_prefix null

fake_digest="$(sha256sum "$build/fake_webview2_loader.dll" | cut -d' ' -f1)"
export ZELVO_FAKE_LOADER_SHA256="$fake_digest"

echo "== handler tests"
wine "$build/webview2_handlers_test.exe"

echo "== runtime and loader tests"
wine "$build/webview2_runtime_test.exe"

echo "== the view on stand-in WebView2 objects"
wine "$build/webview2_view_test.exe"

echo "== start-up check end to end"
client='HKLM\SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
folder="$scratch/Zelvo VPN"
mkdir -p "$folder"
win_folder="$(winepath -w "$folder")"
expect() {  # expect WHAT EXIT_CODE TEXT_START EXPECTED_DIGEST
  local what="$1" code="$2" start="$3" digest="$4" out rc=0
  out="$(wine "$build/webview2_start_probe.exe" "$win_folder" "$digest" | tr -d '\r')" || rc=$?
  if [[ "$rc" == "$code" && "$out" == "$start"* ]]; then
    echo "ok   $what: $out"
  else
    echo "FAIL $what: exit $rc, output: $out (expected exit $code and \"$start...\")"
    failures=$((failures + 1))
  fi
}
wrong_digest="$(printf '%064d' 0)"
expect "no pv" 1 "The Microsoft Edge WebView2 Runtime is not installed." "$fake_digest"
wine reg add "$client" /v pv /d 0.0.0.0 /f /reg:32 >/dev/null
expect "pv 0.0.0.0 (uninstalled)" 1 "The Microsoft Edge WebView2 Runtime is not installed." "$fake_digest"
wine reg add "$client" /v pv /d 131.0.2903.70 /f /reg:32 >/dev/null
expect "pv set, no loader" 1 "WebView2Loader.dll is missing beside the program: " "$fake_digest"
cp "$build/fake_webview2_loader.dll" "$folder/WebView2Loader.dll"
expect "pv set, loader with another digest" 1 \
  "WebView2Loader.dll does not match the SHA-256 this build expects; it was not loaded: " "$wrong_digest"
expect "pv set, the pinned loader" 0 "loaded; the loader answered 0x2A0B0C0D" "$fake_digest"
# A registry entry whose runtime is gone: the loader's own answer decides.
ZELVO_FAKE_LOADER_RUNTIME=none expect "pv set, the loader finds no runtime" 1 \
  "The Microsoft Edge WebView2 Runtime is not installed." "$fake_digest"
# Microsoft's own loader under Wine, where no runtime exists.
cp "$sdk/build/native/x64/WebView2Loader.dll" "$folder/WebView2Loader.dll"
expect "pv set, Microsoft's loader, no runtime" 1 "The Microsoft Edge WebView2 Runtime is not installed." \
  "$(sha256sum "$sdk/build/native/x64/WebView2Loader.dll" | cut -d' ' -f1)"
cp "$build/fake_webview2_loader.dll" "$folder/WebView2Loader.dll"
wine reg delete "$client" /f /reg:32 >/dev/null
wine reg add 'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v pv /d 131.0.2903.70 /f >/dev/null
expect "per-user runtime, the pinned loader" 0 "loaded; the loader answered 0x2A0B0C0D" "$fake_digest"

if [[ "$failures" -ne 0 ]]; then
  echo "$failures start-up check case(s) failed"
  exit 1
fi
echo "== all WebView2 Wine tests passed"
