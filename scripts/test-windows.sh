#!/usr/bin/env bash
# scripts/test-windows.sh [BUILD_DIR]: cross-builds the Windows test build and runs its suites under
# Wine, each in a fresh prefix:
#   1. the portable unit suites, cross-built;
#   2. the Win32 backend's real pieces (autostart, instance guard, log, installer file and start,
#      the update download against the loopback HTTPS fixture, Ed25519);
#   3. the program zelvo-vpn.exe under Xvfb (the tray needs Wine's x11 driver) with the build's own
#      WebView2Loader.dll (Microsoft's, pinned by default): without the runtime the question in the
#      user's language (Russian and English) and its Yes opening the download page, the start-up
#      failure report for each other missing piece of WebView2, the hand-over of a second launch,
#      the tray's quit;
#   4. the WebView2 handlers, loader checks and the view on stand-in objects
#      (tests/win32/run-webview2-tests.sh);
#   5. the release: the package manager's manifests against their schema, Authenticode signatures
#      (tests/win32/run-authenticode-tests.sh), no DLL planted beside the program or the setup loaded
#      (tests/win32/run-dll-planting-tests.sh);
#   6. the installer and the whole self-update from one installed version to the next (into the
#      launcher's own folder, all files or none: a held loader or program, a full disk), no
#      downgrade, and the uninstaller (tests/win32/run-installer-tests.sh, under Xvfb).
# Wine must not hide a crash: winedbg is disabled, so a crashing program ends with a failure code.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

if [[ "${1:-}" == "--program-tests" ]]; then
  program_tests_only=1
  shift
fi
build="${1:-${ZELVO_WINDOWS_TEST_BUILD_DIR:-$root/build-windows-test}}"
port="${ZELVO_TEST_API_PORT:-18443}"

# shellcheck source=scripts/lib/wine-suite.sh
source "$root/scripts/lib/wine-suite.sh"

program_tests() {
  local tests="$build/win32-tests" folder local_data log rc first
  fresh_prefix x11
  folder="$scratch/Программа Zelvo"
  mkdir -p "$folder"
  # The pair the build made, side by side as it ships.
  cp "$build/zelvo-vpn.exe" "$build/WebView2Loader.dll" "$folder/"
  # Wine takes LOCALAPPDATA from the registry, not from the environment it was started with.
  local_data="$scratch/local data"
  mkdir -p "$local_data"
  wine reg add 'HKCU\Volatile Environment' /v LOCALAPPDATA /d "$(winepath -w "$local_data")" /f >/dev/null 2>&1
  log="$local_data/Zelvo VPN/launcher.log"
  local win_folder win_log
  win_folder="$(winepath -w "$folder")"
  win_log="$(winepath -w "$log")"

  # One start that must fail before the window: the box's text, the exit code, the log.
  expect_report() {  # expect_report WHAT REASON_START
    local what="$1" reason="$2" rc=0 text
    rm -f "$log"
    (cd / && timeout 120 wine "$folder/zelvo-vpn.exe") &
    local program=$!
    text="$(timeout 90 wine "$tests/program_probe.exe" report-box 60 | tr -d '\r')" || true
    wait "$program" || rc=$?
    local expected="Zelvo VPN failed to start:
$reason"
    if [[ -n "${ZELVO_DEBUG_WINE:-}" ]]; then echo "box text: $text"; echo "log:"; cat "$log"; fi
    check "$what: the box names the reason" contains "$text" "$expected"
    check "$what: the box names the log and the download" contains "$text" "

Log: $win_log

If WebView2 is missing, install:
$(sed -n 's/^webview2_download_url=//p' "$build/release-facts.txt")"
    check "$what: exit code 1 after OK (was $rc)" test "$rc" -eq 1
    local entries
    # Windows paths are logged as they are, single backslashes and all.
    entries="$(sed -E 's/^\[[0-9]+\] //' "$log" 2>/dev/null || true)"
    check "$what: the log holds the folder, the start and the report, in order" \
      test "$entries" == "cwd set to $win_folder
launcher starting
$text"
  }

  local download opened locales
  download="$(sed -n 's/^webview2_download_url=//p' "$build/release-facts.txt")"
  # https links go to a recorder instead of a browser.
  opened="$scratch/opened-urls.txt"
  wine reg add 'HKCR\https\shell\open\command' /ve \
    /d "\"$(winepath -w "$tests/program_probe.exe")\" record-url \"$(winepath -w "$opened")\" \"%1\"" /f >/dev/null 2>&1
  # Wine takes the user's interface language from the Unix locale: a Russian one, built privately.
  locales="$scratch/locales"
  mkdir -p "$locales"
  localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8"

  # A start without the runtime: a Yes/No question in the user's language instead of the report,
  # which the log keeps; Yes opens the download page, No nothing.
  expect_question() {  # expect_question WHAT LOCALE yes|no QUESTION
    local what="$1" locale="$2" answer="$3" question="$4" rc=0 text
    rm -f "$log" "$opened"
    (cd / && LOCPATH="$locales" LANG="$locale" LC_ALL="$locale" timeout 120 wine "$folder/zelvo-vpn.exe") &
    local program=$!
    text="$(timeout 90 wine "$tests/program_probe.exe" question-box 60 "$answer" | tr -d '\r')" || true
    wait "$program" || rc=$?
    check "$what: the question with Yes and No (was: $text)" test "$text" == "$question
buttons: yes no"
    check "$what: exit code 1 (was $rc)" test "$rc" -eq 1
    local entries
    entries="$(sed -E 's/^\[[0-9]+\] //' "$log" 2>/dev/null || true)"
    check "$what: the log keeps the report" contains "$entries" "Zelvo VPN failed to start:
The Microsoft Edge WebView2 Runtime is not installed.

Log: $win_log

If WebView2 is missing, install:
$download"
    if [[ "$answer" == yes ]]; then
      local i
      for ((i = 0; i < 100; i++)); do [[ -s "$opened" ]] && break; sleep 0.3; done
      check "$what: Yes opened the download page" test "$(cat "$opened" 2>/dev/null)" == "$download"
      check "$what: the log says so" contains "$entries" "WebView2 download page opened"
    else
      sleep 2
      check "$what: No opened nothing" absent "$opened"
    fi
  }

  echo "== program: start-up failures with Microsoft's loader (Xvfb, x11 driver)"
  check "the build put WebView2Loader.dll beside zelvo-vpn.exe" test -f "$build/WebView2Loader.dll"
  local russian="Для работы нужен компонент Microsoft WebView2. Открыть страницу загрузки?"
  local english="Zelvo VPN needs the Microsoft WebView2 component. Open the download page?"
  expect_question "no WebView2 runtime, Russian user" ru_RU.UTF-8 yes "$russian"
  expect_question "no WebView2 runtime, English user" C.UTF-8 yes "$english"
  expect_question "no WebView2 runtime, the Russian user says No" ru_RU.UTF-8 no "$russian"
  local client='HKLM\SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
  wine reg add "$client" /v pv /d 131.0.2903.70 /f /reg:32 >/dev/null 2>&1
  # A registry entry without runtime files: the shipped loader is loaded, asked, and finds nothing.
  expect_question "a stale runtime entry, Microsoft's loader" ru_RU.UTF-8 yes "$russian"
  mv "$folder/WebView2Loader.dll" "$scratch/WebView2Loader.dll"
  expect_report "a runtime, no loader" "WebView2Loader.dll is missing beside the program: "
  # Microsoft's loader with one byte changed.
  cp "$scratch/WebView2Loader.dll" "$folder/WebView2Loader.dll"
  local byte
  byte="$(od -An -tu1 -j4096 -N1 "$folder/WebView2Loader.dll" | tr -d ' ')"
  printf '%b' "\\x$(printf %02x $((byte ^ 1)))" | dd of="$folder/WebView2Loader.dll" bs=1 seek=4096 conv=notrunc status=none
  check "one byte of the loader differs" test "$(cmp -l "$scratch/WebView2Loader.dll" "$folder/WebView2Loader.dll" | wc -l)" -eq 1
  expect_report "a runtime, the loader with one byte changed" \
    "WebView2Loader.dll does not match the SHA-256 this build expects; it was not loaded: "
  cp "$scratch/WebView2Loader.dll" "$folder/WebView2Loader.dll"
  wine reg delete "$client" /f /reg:32 >/dev/null 2>&1

  echo "== program: second launch and tray (window and tray without a web view)"
  rm -f "$log"
  (cd / && timeout 300 wine "$folder/zelvo-vpn.exe" --no-web-view) &
  first=$!
  check "the first instance shows its tray icon" \
    timeout 120 wine "$tests/program_probe.exe" wait-window ZelvoVpnTrayWindow "Zelvo VPN" 90
  local state
  state="$(timeout 60 wine "$tests/program_probe.exe" main-window 30)" || true
  check "the main window: 900 x 680 inside, centred, shown (was $state)" test "$state" == "900x680 centred visible"
  state="$(timeout 60 wine "$tests/program_probe.exe" close-main 30)" || true
  check "closing hides the window and the program goes on (was $state)" test "$state" == "900x680 centred hidden"
  rc=0
  (cd "$scratch" && timeout 120 wine "$folder/zelvo-vpn.exe" --no-web-view "второй запуск") || rc=$?
  check "a second launch hands over and exits 0 (was $rc)" test "$rc" -eq 0
  check "the first instance goes on running" kill -0 "$first"
  state="$(timeout 60 wine "$tests/program_probe.exe" main-window 30)" || true
  check "the hand-over brought the hidden window back (was $state)" test "$state" == "900x680 centred visible"
  check "both launches logged their start" test "$(grep -c '\] launcher starting$' "$log")" -eq 2
  check "the tray menu's quit item was chosen" timeout 120 wine "$tests/program_probe.exe" tray-quit 60
  rc=0
  wait "$first" || rc=$?
  check "the tray's quit item ends the program with 0 (was $rc)" test "$rc" -eq 0
  # The notification area exists on the x11 driver only: the tray's balloon suite runs here.
  check "the tray's balloon is shown and its click is handled" \
    timeout 120 wine "$tests/zelvo_win32_backend_tests.exe" --gtest_brief=1 --gtest_filter='Win32TrayTest.*'
  if [[ -n "${ZELVO_DEBUG_WINE:-}" ]]; then find "$scratch" -name launcher.log | while read -r f; do echo "$f:"; cat "$f"; done; fi
  [[ "$failures" -eq 0 ]]
}

if [[ -n "${program_tests_only:-}" ]]; then
  program_tests
  exit $?
fi

echo "== windows build ($build)"
bash scripts/build-windows.sh "$build" -DZELVO_TESTING=ON -DZELVO_DEMO_TRUST=ON -DZELVO_WERROR=ON -DZELVO_API_BASE="https://127.0.0.1:${port}" \
  -DZELVO_VERSION_OVERRIDE=
file "$build/zelvo-vpn.exe" | grep -q 'PE32+ executable (GUI) x86-64' || { echo "zelvo-vpn.exe is not a 64-bit GUI program"; exit 1; }
if x86_64-w64-mingw32-objdump -p "$build/zelvo-vpn.exe" | grep -E 'DLL Name: (libstdc|libgcc|libwinpthread)'; then
  echo "zelvo-vpn.exe needs MinGW DLLs"; exit 1
fi

echo "== unit suites under Wine"
fresh_prefix null
wine "$build/win32-tests/zelvo_unit_tests.exe" --gtest_brief=1

echo "== Win32 backend suites under Wine"
fresh_prefix null
# The loopback HTTPS fixture serves localhost's test certificate and one from no built-in root; it
# ends when this script does (its standard input closes).
coproc FIXTURE { exec node tests/unit/fixtures/update_test_server.cjs demo/certs/server.pem demo/certs/server-key.pem \
  tests/unit/fixtures/update_untrusted_server.pem tests/unit/fixtures/update_untrusted_server-key.pem; }
read -r trusted_port untrusted_port <&"${FIXTURE[0]}"
ZELVO_UPDATE_TEST_PORT="$trusted_port" ZELVO_UPDATE_TEST_UNTRUSTED_PORT="$untrusted_port" \
  ZELVO_UPDATE_TEST_FILE="$root/tests/unit/fixtures/update_test_server.cjs" \
  wine "$build/win32-tests/zelvo_win32_backend_tests.exe" --gtest_brief=1

echo "== program tests under Wine"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --program-tests "$build"

echo "== WebView2 suites under Wine"
bash tests/win32/run-webview2-tests.sh "$build/webview2"

echo "== Windows release: package manager manifests, Authenticode, planted DLLs"
node --test tests/win32/winget-manifests.test.mjs
bash tests/win32/run-authenticode-tests.sh "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/win32/run-dll-planting-tests.sh "$build"

echo "== installer and update suites under Wine"
ZELVO_TEST_API_PORT="$port" xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/win32/run-installer-tests.sh "$build"
echo "== all Windows suites passed"
