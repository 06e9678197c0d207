#!/usr/bin/env bash
# tests/win32/run-installer-tests.sh BUILD_DIR: the installer and the whole self-update under Wine, each
# suite in a fresh prefix. BUILD_DIR is the Windows test build (version A, test root and test update key
# trusted); a second build of the program from the same tree, BUILD_DIR-b, is version B (A's patch + 1).
# Both are packed with the demo's test-only update key.
#   1. uninstall: a silent install, the launcher turns start at login on, then the uninstall entry's
#      quiet command: no program folder, shortcut, uninstall entry or start-at-login value pointing at
#      this copy (with its arguments); the user's log stays; a start-at-login value of another copy stays;
#      the uninstaller's page in Russian and English: one box for the user's data, its label whole, no
#      components list; unticked the data stays, ticked (or /S /REMOVEDATA) it goes.
#   2. update, end to end (x11 driver: the launcher's tray needs it; run under Xvfb): A installed
#      silently; the demo service offers B with its signed release statement; the installed launcher
#      downloads, verifies and starts B's installer with "/S" and exits 0; B's installer waits for it,
#      replaces the program and starts it; the version block and the uninstall entry read B; the log
#      has the three update lines; the data and the start-at-login value are kept. Then the service
#      offers A's installer with a statement for A: refused, and nothing is downloaded. A second copy
#      installed elsewhere (where the uninstall entry then points) keeps A: the update goes where the
#      launcher is. A's installer run over B is refused (exit 3) unless /ALLOWDOWNGRADE.
#   3. the replacement is all or nothing (x11 driver): with the loader or the program held open by
#      another program (exit 2), or with a full disk (exit 4), B's silent update over A leaves A's files
#      exactly as they were and nothing beside them, logs why, and starts A's launcher again.
# The launcher is driven through its test builds' --host-call option (Wine has no WebView2 runtime, so
# there is no page to call the command).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build_a="$(cd "${1:?usage: run-installer-tests.sh BUILD_DIR}" && pwd)"
build_b="$build_a-b"
port="${ZELVO_TEST_API_PORT:-18443}"
signing_key="$repo/demo/certs/update-signing-key.pem"  # the demo's key: test-only

# shellcheck source=scripts/lib/wine-suite.sh
source "$repo/scripts/lib/wine-suite.sh"
# No desktop menu entries on the machine running the tests for the shortcut the installer makes.
WINEDLLOVERRIDES+=";winemenubuilder.exe=d"
demo_pid=""
suite_cleanup() {
  if [[ -n "$demo_pid" ]]; then kill "$demo_pid" 2>/dev/null || true; fi
  for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; done
  if mountpoint -q "$scratch/small-disk" 2>/dev/null; then umount "$scratch/small-disk" || true; fi
}

# ---- the two versions and their installers
version_a="$(sed -n 's/^version=//p' "$build_a/release-facts.txt")"
IFS=. read -r major minor patch <<<"$version_a"
version_b="$major.$minor.$((patch + 1))"
# The build's own options, for the second build: everything the test build was configured with.
mapfile -t options < <(sed -n -E 's/^(ZELVO_(TESTING|API_BASE|WEBVIEW2_LOADER_SHA256|EXTRA_ROOT_CA|TRUSTED_DEV_CERT|UPDATE_PUBLIC_KEY)):[A-Z]+=(.*)$/-D\1=\3/p' \
  "$build_a/CMakeCache.txt")
echo "== version $version_b of the program ($build_b)"
# Only the program. A compiler cache, if any, finds the first build's objects: paths relative to the
# clone, and the build folder's name left out of what it hashes (debug info names it).
CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1 ZELVO_BUILD_TARGETS=zelvo-vpn \
  bash "$repo/scripts/build-windows.sh" "$build_b" "${options[@]}" -DZELVO_VERSION_OVERRIDE="$version_b"
# The web view's loader is the first build's (same tree, same SDK).
cp "$build_a/WebView2Loader.dll" "$build_b/"

echo "== installers of $version_a and $version_b"
# Authenticode-signed as a release is, with a throwaway test CA: the whole path runs on signed files.
bash "$repo/tests/win32/make-code-signing-ca.sh" "$scratch/code-signing"
export ZELVO_AUTHENTICODE_CERT="$scratch/code-signing/signer.pem" ZELVO_AUTHENTICODE_KEY="$scratch/code-signing/signer.key"
installer_a="$(bash "$repo/packaging/windows/make-installer.sh" "$build_a" "$scratch/out" "$signing_key" | tail -n1)"
installer_b="$(bash "$repo/packaging/windows/make-installer.sh" "$build_b" "$scratch/out" "$signing_key" | tail -n1)"
for installer in "$installer_a" "$installer_b"; do
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  check "$(basename "$installer") carries a valid Authenticode signature" \
    bash -c 'osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' _ "$scratch/code-signing/ca.pem" "$installer"
done
check "the installer of B is named after its version" test "$(basename "$installer_b")" == "zelvo-vpn-$version_b-setup.exe"
check "the SHA-256 file matches the installer" bash -c "cd '$scratch/out' && sha256sum -c --quiet zelvo-vpn-$version_b-setup.exe.sha256"
statement="$installer_b.statement.txt"
check "the release statement names the product, platform, channel, version, size and digest" test "$(cat "$statement")" == \
"zelvo-vpn-release 2
product vov.oduzizev.iviroduz
platform WINDOWS
channel stable
version $version_b
size $(stat -c %s "$installer_b")
sha256 $(sha256sum "$installer_b" | cut -d' ' -f1)"
check "the statement's signature verifies with the update key" bash -c "
  openssl pkey -in '$signing_key' -pubout -out '$scratch/update-key.pub' &&
  node -e 'process.stdout.write(Buffer.from(require(process.argv[1]).signature, \"base64\"))' \
    '$installer_b.statement.json' > '$scratch/statement.sig' &&
  openssl pkeyutl -verify -pubin -inkey '$scratch/update-key.pub' -rawin -in '$statement' \
    -sigfile '$scratch/statement.sig' >/dev/null"

probe="$build_a/win32-tests/program_probe.exe"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vov.oduzizev.iviroduz'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
reg_value() {  # reg_value KEY NAME: the value's data, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n -E "s/^ +$2 +REG_[A-Z_]+ +//p"
}
# The prefix's folders, as Wine maps them for the current user.
prefix_folders() {
  win_local="$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')"
  local_data="$(winepath -u "$win_local" 2>/dev/null)"
  local_data="${local_data%/}"
  win_programs="$win_local\\Programs\\Zelvo VPN"
  programs="$local_data/Programs/Zelvo VPN"
  roaming="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)"
  shortcut="${roaming%/}/Microsoft/Windows/Start Menu/Programs/Zelvo VPN.lnk"
  log="$local_data/Zelvo VPN/launcher.log"
}
install_silently() {  # install_silently INSTALLER [/D=FOLDER]: exit code 0
  local rc=0
  wine "$1" /S "${@:2}" || rc=$?
  check "$(basename "$1") /S ${*:2} exits 0 (was $rc)" test "$rc" -eq 0
}
# Runs the uninstall entry's quiet command as Windows would (the uninstaller hands over to a copy of
# itself and returns at once), then waits for the program folder to go.
uninstall_quietly() {
  local quiet program
  quiet="$(reg_value "$uninstall_key" QuietUninstallString)"
  check "the quiet uninstall command is the uninstaller with /S (was $quiet)" \
    test "$quiet" == "\"$win_programs\\uninstall.exe\" /S"
  program="${quiet#\"}"
  program="${program%%\"*}"
  wine "$program" /S || true
  for _ in $(seq 120); do [[ -e "$programs" ]] || break; sleep 0.5; done
}

echo "== uninstall (x11 driver: the launcher that turns start at login on needs it)"
fresh_prefix x11
prefix_folders
install_silently "$installer_a"
check "the program, its loader and the uninstaller are installed" \
  test -f "$programs/zelvo-vpn.exe" -a -f "$programs/WebView2Loader.dll" -a -f "$programs/uninstall.exe"
check "the Start menu shortcut exists" test -f "$shortcut"
entry="$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')"
for value in "DisplayName    REG_SZ    Zelvo VPN" "DisplayVersion    REG_SZ    $version_a" "Publisher    REG_SZ    diverive" \
  "DisplayIcon    REG_SZ    $win_programs\\zelvo-vpn.exe,0" "InstallLocation    REG_SZ    $win_programs" \
  "UninstallString    REG_SZ    \"$win_programs\\uninstall.exe\"" "NoModify    REG_DWORD    0x1" \
  "NoRepair    REG_DWORD    0x1" "EstimatedSize    REG_DWORD    0x"; do
  check "the uninstall entry has $value" contains "$entry" "$value"
done
setup_log="$(iconv -f UTF-16 -t UTF-8 "$local_data/Zelvo VPN/setup.log" 2>/dev/null || true)"
check "without WebView2 the silent install logs Microsoft's link" \
  contains "$setup_log" "the Microsoft Edge WebView2 Runtime is not installed; the launcher needs it: https://go.microsoft.com/fwlink/p/?LinkId=2124703"
mkdir -p "$local_data/Zelvo VPN" "$local_data/vov.oduzizev.iviroduz"
echo "[1] launcher starting" >"$log"
echo profile >"$local_data/vov.oduzizev.iviroduz/Local State"
# Start at login as the user turns it on: the launcher writes its own value.
rc=0
(cd / && timeout 120 wine "$win_programs\\zelvo-vpn.exe" --no-web-view --host-call set_autostart '{"enabled":true}') \
  >"$scratch/autostart.out" 2>&1 || rc=$?
check "the launcher turns start at login on (was $rc: $(tr -d '\r' <"$scratch/autostart.out"))" test "$rc" -eq 0
check "its value starts this copy minimized (was $(reg_value "$run_key" DiverIVE))" \
  test "$(reg_value "$run_key" DiverIVE)" == "\"$win_programs\\zelvo-vpn.exe\" --minimized"
uninstall_quietly
check "the program folder is gone" absent "$programs"
check "the shortcut is gone" absent "$shortcut"
check "the uninstall entry is gone" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "the start-at-login value of this copy is gone" test -z "$(reg_value "$run_key" DiverIVE)"
check "the user's log is still there" test -f "$log"
check "the web view's profile is still there" test -f "$local_data/vov.oduzizev.iviroduz/Local State"
# A start-at-login value that starts another copy is not this uninstaller's to remove.
install_silently "$installer_a"
wine reg add "$run_key" /v DiverIVE /d '"D:\Other\zelvo-vpn.exe" --minimized' /f >/dev/null 2>&1
uninstall_quietly
check "the program folder is gone again" absent "$programs"
check "another copy's start-at-login value stays" \
  test "$(reg_value "$run_key" DiverIVE)" == '"D:\Other\zelvo-vpn.exe" --minimized'
wine reg delete "$run_key" /v DiverIVE /f >/dev/null 2>&1

echo "== uninstall with its page: one box for the user's data, in the user's language"
# The setup's language follows the user's interface language, which Wine takes from the Unix locale.
locales="$scratch/locales"
mkdir -p "$locales"
localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8"
with_user_data() {
  mkdir -p "$local_data/Zelvo VPN" "$local_data/vov.oduzizev.iviroduz"
  echo "[1] launcher starting" >"$log"
  echo profile >"$local_data/vov.oduzizev.iviroduz/Local State"
}
uninstall_with_page() {  # uninstall_with_page LOCALE tick|keep LABEL
  local page
  install_silently "$installer_a"
  with_user_data
  (LOCPATH="$locales" LANG="$1" LC_ALL="$1" wine "$win_programs\\uninstall.exe" || true) &
  page="$(timeout 150 wine "$probe" uninstall-page 120 "$2" | tr -d '\r')" || true
  wait "$!" || true
  check "$1: one box, its whole label shown, no components list (was: $page)" test "$page" == "checkboxes: 1
checkbox: $3
fits: yes
components: no"
  for _ in $(seq 120); do [[ -e "$programs" ]] || break; sleep 0.5; done
  check "$1: the program folder is gone" absent "$programs"
}
uninstall_with_page ru_RU.UTF-8 keep "Также удалить мои данные входа и настройки"
check "left unticked, the user's log stays" test -f "$log"
check "left unticked, the web view's profile stays" test -f "$local_data/vov.oduzizev.iviroduz/Local State"
uninstall_with_page C.UTF-8 tick "Also remove my sign-in data and settings"
check "ticked, the user's data folder is gone" absent "$local_data/Zelvo VPN"
check "ticked, the web view's profile is gone" absent "$local_data/vov.oduzizev.iviroduz"
# Silent: the data stays unless /REMOVEDATA asks otherwise.
install_silently "$installer_a"
with_user_data
wine "$win_programs\\uninstall.exe" /S /REMOVEDATA || true
for _ in $(seq 120); do [[ -e "$programs" ]] || break; sleep 0.5; done
check "/S /REMOVEDATA removes the program" absent "$programs"
check "/S /REMOVEDATA removes the user's data and profile" \
  bash -c "[[ ! -e '$local_data/Zelvo VPN' && ! -e '$local_data/vov.oduzizev.iviroduz' ]]"

echo "== update, end to end (x11 driver)"
fresh_prefix x11
prefix_folders
install_silently "$installer_a"
check "A's program is installed (was $(wine "$probe" file-version "$win_programs\\zelvo-vpn.exe" 2>/dev/null))" \
  test "$(wine "$probe" file-version "$win_programs\\zelvo-vpn.exe" 2>/dev/null)" == "$version_a $version_a $version_a.0"
wine reg add "$run_key" /v DiverIVE /d "\"$win_programs\\zelvo-vpn.exe\"" /f >/dev/null 2>&1
mkdir -p "$local_data/vov.oduzizev.iviroduz"
echo profile >"$local_data/vov.oduzizev.iviroduz/Local State"
# A second copy elsewhere; the uninstall entry now names its folder.
install_silently "$installer_a" '/D=C:\ZelvoSecondCopy'
check "the uninstall entry points at the second copy" \
  test "$(reg_value "$uninstall_key" InstallLocation)" == 'C:\ZelvoSecondCopy'

node "$repo/demo/server.js" --port "$port" --quiet --no-prompt >"$scratch/demo.out" 2>&1 &
demo_pid=$!
control() { node "$repo/tests/win32/demo_control.mjs" "$port" "$@"; }  # control METHOD PATH [JSON_FILE]
for _ in $(seq 100); do control GET release >/dev/null 2>&1 && break; sleep 0.2; done
# Offers INSTALLER as VERSION; prints the host command's arguments as the page would pass them
# (the installer's URL on localhost: the downloader checks the certificate's name).
offer() {  # offer VERSION INSTALLER
  node -e 'const fs = require("fs");
    fs.writeFileSync(process.argv[3], JSON.stringify({ version: process.argv[1],
      installerBase64: fs.readFileSync(process.argv[2]).toString("base64") }));' "$1" "$2" "$scratch/offer.json"
  control POST release "$scratch/offer.json" | node -e 'let t = ""; process.stdin.on("data", (d) => (t += d)).on("end", () => {
    const r = JSON.parse(t);
    const args = { url: r.fileUrl.replace("//127.0.0.1:", "//localhost:") };
    for (const name of ["product", "platform", "channel", "version", "size", "sha256", "signature"]) {
      if (name in r) args[name] = r[name];
    }
    process.stdout.write(JSON.stringify(args)); });'
}
downloads() { control GET 'requests?path=/downloads/*' | node -e 'let t = ""; process.stdin.on("data", (d) => (t += d)).on("end", () => {
  process.stdout.write(String(JSON.parse(t).requests.length)); });'; }

args="$(offer "$version_b" "$installer_b")"
control POST requests/clear >/dev/null
rm -f "$log"
rc=0
(cd / && timeout 300 wine "$win_programs\\zelvo-vpn.exe" --no-web-view --host-call download_and_run_update "$args") \
  >"$scratch/a.out" 2>&1 || rc=$?
check "the installed launcher hands over to B's installer and exits 0 (was $rc: $(tr -d '\r' <"$scratch/a.out"))" test "$rc" -eq 0
check "it downloaded the installer once" test "$(downloads)" == 1
# B's installer starts the new launcher, which finds no WebView2 runtime here and asks about it: that
# box is the sign that it was started.
box="$(timeout 150 wine "$probe" question-box 120 no | tr -d '\r')" || true
check "B's installer started the new launcher" contains "$box" "Microsoft WebView2"
check "the new launcher ended after its report" wine "$probe" instance-gone vov.oduzizev.iviroduz 60
for _ in $(seq 60); do contains "$(reg_value "$uninstall_key" DisplayVersion)" "$version_b" && break; sleep 0.5; done
check "the installed program's version block reads B" \
  test "$(wine "$probe" file-version "$win_programs\\zelvo-vpn.exe" 2>/dev/null)" == "$version_b $version_b $version_b.0"
check "the uninstall entry's DisplayVersion reads B" test "$(reg_value "$uninstall_key" DisplayVersion)" == "$version_b"
check "the second copy, not the launcher that updated, keeps A" \
  test "$(wine "$probe" file-version 'C:\ZelvoSecondCopy\zelvo-vpn.exe' 2>/dev/null)" == "$version_a $version_a $version_a.0"
entries="$(sed -E 's/^\[[0-9]+\] //' "$log" 2>/dev/null || true)"
url="$(node -e 'process.stdout.write(JSON.parse(process.argv[1]).url)' "$args")"
temp="$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')"
# The installer is saved in a new folder of its own under the temporary folder, named at random.
check "the log has the three update lines, then the new launcher's start" \
  contains "$(sed -E 's/zelvo-update-[0-9a-f]{16}/zelvo-update-RANDOM/' <<<"$entries")" "update download start: $url
update downloaded to $temp\\zelvo-update-RANDOM\\diverive-update-setup.exe
installer started; exiting app
cwd set to $win_programs
launcher starting"
setup_log="$(iconv -f UTF-16 -t UTF-8 "$local_data/Zelvo VPN/setup.log" 2>/dev/null || true)"
# shellcheck disable=SC2016 # the inner shell expands its own arguments
check "B's installer logged an update of the installed copy and the new launcher's start" \
  bash -c '[[ "$1" == *"setup $2: updating the copy in $3"*"setup $2: done"*"started $3\\zelvo-vpn.exe"* ]]' _ \
  "$setup_log" "$version_b" "$win_programs"
check "the start-at-login value is kept" test "$(reg_value "$run_key" DiverIVE)" == "\"$win_programs\\zelvo-vpn.exe\""
check "the web view's profile is kept" test -f "$local_data/vov.oduzizev.iviroduz/Local State"

echo "== a statement for an older version is refused before download"
args="$(offer "$version_a" "$installer_a")"
control POST requests/clear >/dev/null
rc=0
(cd / && timeout 120 wine "$win_programs\\zelvo-vpn.exe" --no-web-view --host-call download_and_run_update "$args") \
  >"$scratch/b.out" 2>&1 || rc=$?
answer="$(tr -d '\r' <"$scratch/b.out")"
check "the launcher refuses A's release (was $rc: $answer)" test "$rc" -eq 3
check "the refusal says why" contains "$answer" \
  "host call download_and_run_update failed: update refused: version $version_a is not newer than the running $version_b"
check "nothing was downloaded" test "$(downloads)" == 0
check "the installed program is still B" \
  test "$(wine "$probe" file-version "$win_programs\\zelvo-vpn.exe" 2>/dev/null)" == "$version_b $version_b $version_b.0"

# The launcher a silent update starts (this one or the previous again) finds no WebView2 runtime here and
# asks about it: its box is the sign that it was started. Answering No ends it, so the next setup need
# not wait.
launcher_was_started() {  # launcher_was_started WHAT
  local box
  box="$(timeout 150 wine "$probe" question-box 120 no | tr -d '\r')" || true
  check "$1" contains "$box" "Microsoft WebView2"
  wine "$probe" instance-gone vov.oduzizev.iviroduz 60 || true
}

echo "== an older installer does not replace a newer copy"
rc=0
wine "$installer_a" /S || rc=$?
check "A's installer over B exits 3 (was $rc)" test "$rc" -eq 3
check "the installed program is still B after A's installer" \
  test "$(wine "$probe" file-version "$win_programs\\zelvo-vpn.exe" 2>/dev/null)" == "$version_b $version_b $version_b.0"
setup_log="$(iconv -f UTF-16 -t UTF-8 "$local_data/Zelvo VPN/setup.log" 2>/dev/null || true)"
check "the setup log says why" contains "$setup_log" \
  "setup $version_a: the update did not apply: the installed copy is version $version_b.0, newer than $version_a"
launcher_was_started "B's launcher is started again"
install_silently "$installer_a" /ALLOWDOWNGRADE
check "with /ALLOWDOWNGRADE A replaces B" \
  test "$(wine "$probe" file-version "$win_programs\\zelvo-vpn.exe" 2>/dev/null)" == "$version_a $version_a $version_a.0"
launcher_was_started "A's launcher is started"
if [[ -n "${ZELVO_DEBUG_WINE:-}" ]]; then cat "$scratch/demo.out"; echo "setup log:"; echo "$setup_log"; echo "log:"; cat "$log"; fi
kill "$demo_pid" 2>/dev/null || true
demo_pid=""

echo "== the program's files are replaced all together or not at all (x11 driver)"
fresh_prefix x11
prefix_folders
install_silently "$installer_a"
files_of_a="$(cd "$programs" && sha256sum zelvo-vpn.exe WebView2Loader.dll)"
# Checks that A's files are there exactly as installed, with nothing beside them, and that the setup
# says why B did not apply and starts A's launcher again.
files_beside() { find "$programs/" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '; }
still_a() {  # still_a CASE REASON
  check "$1: A's files are unchanged" test "$(cd "$programs" && sha256sum zelvo-vpn.exe WebView2Loader.dll)" == "$files_of_a"
  check "$1: nothing is left beside them ($(files_beside))" \
    test "$(files_beside)" == "WebView2Loader.dll uninstall.exe zelvo-vpn.exe "
  setup_log="$(iconv -f UTF-16 -t UTF-8 "$local_data/Zelvo VPN/setup.log" 2>/dev/null || true)"
  check "$1: the setup log says why" contains "$setup_log" "setup $version_b: the update did not apply: $2"
  check "$1: the setup log says the previous launcher started again" contains "$setup_log" \
    "started the previous launcher again: $win_programs\\zelvo-vpn.exe"
  launcher_was_started "$1: A's launcher is started again"
  rm -f "$local_data/Zelvo VPN/setup.log"
}
for held in WebView2Loader.dll zelvo-vpn.exe; do
  rm -f "$scratch/release"
  coproc HOLDER { exec wine "$probe" hold-file "$win_programs\\$held" "$(winepath -w "$scratch/release")"; }
  read -r -t 60 answer <&"${HOLDER[0]}" || answer=""
  check "$held is held by another program" test "${answer%$'\r'}" == held
  rc=0
  wine "$installer_b" /S || rc=$?
  touch "$scratch/release"
  wait "$HOLDER_PID" 2>/dev/null || true
  check "$held in use: B's silent update exits 2 (was $rc)" test "$rc" -eq 2
  still_a "$held in use" "$held stayed in use by another program"
done
# A full disk: the program folder on a small file system of its own that holds A but not B's files
# beside it (where this machine lets the test mount one).
small="$scratch/small-disk"
mkdir -p "$small"
needed=$(($(du -sk "$programs" | cut -f1) + 256))
if mount -t tmpfs -o "size=${needed}k" zelvo-small-disk "$small" 2>/dev/null; then
  cp -a "$programs/." "$small/"
  rm -rf "$programs"
  ln -s "$small" "$programs"
  rc=0
  wine "$installer_b" /S || rc=$?
  check "a full disk: B's silent update exits 4 (was $rc)" test "$rc" -eq 4
  still_a "a full disk" "the new files could not be written into $win_programs"
  rm "$programs"
  umount "$small" || umount -l "$small" || true
else
  echo "skip a full disk: no small file system can be mounted here (needs root)"
fi
[[ "$failures" -eq 0 ]]
