#!/usr/bin/env bash
# tests/win32/run-dll-planting-tests.sh BUILD_DIR: no DLL put beside the program or the setup under a
# system DLL's name is loaded (run under Xvfb: the program's start-up report is a message box).
#   1. zelvo-vpn.exe imports at start only KnownDLLs (objdump -p): every other system DLL it needs is
#      delay-loaded, so it is looked for only after wWinMain limited the search to System32.
#   2. Under Wine, told to search like Windows (native DLLs first: WINEDLLOVERRIDES "<name>=n,b"),
#      with a stand-in DLL planted beside the program under each such name and version.dll (which
#      WebView2Loader.dll loads): a start that reaches the loader (a runtime entry in the registry,
#      no runtime) maps no planted file (WINEDEBUG=+loaddll lists what was mapped from where), and
#      System32's bcrypt.dll and version.dll are the ones mapped.
#   3. The NSIS setup, with uxtheme.dll and userenv.dll planted beside it, installs and maps neither
#      once it runs; a planted version.dll is bound by Wine's own user32 alone (see below).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: run-dll-planting-tests.sh BUILD_DIR}" && pwd)"

# shellcheck source=scripts/lib/wine-suite.sh
source "$repo/scripts/lib/wine-suite.sh"

# The KnownDLLs of 64-bit Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs), plus ntdll: always mapped from System32, whatever lies beside a program.
known_dlls=" advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdi32full gdiplus imagehlp imm32 kernel32 "
known_dlls+="kernelbase msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 "
known_dlls+="shlwapi user32 win32u wldap32 ws2_32 "

echo "== the program's imports at start"
mapfile -t imports < <(x86_64-w64-mingw32-objdump -p "$build/zelvo-vpn.exe" | sed -n 's/^\tDLL Name: //p' |
  tr '[:upper:]' '[:lower:]' | sed 's/\.dll$//' | sort -u)
check "objdump lists the program's imports (was: ${imports[*]})" test "${#imports[@]}" -gt 3
unknown=()
for dll in "${imports[@]}"; do
  [[ "$known_dlls" == *" $dll "* ]] || unknown+=("$dll")
done
check "only KnownDLLs are imported at start (others: ${unknown[*]:-none})" test "${#unknown[@]}" -eq 0

# ---- Wine: a stand-in DLL under each name
printf 'int __stdcall DllMain(void* m, unsigned long r, void* p) { (void)m; (void)r; (void)p; return 1; }\n' \
  >"$scratch/planted.c"
x86_64-w64-mingw32-gcc -shared -nostdlib -e DllMain -o "$scratch/planted.dll" "$scratch/planted.c"

# Wine's traces write a Windows path with its backslashes doubled.
traced() { printf '%s' "${1//\\/\\\\}"; }
sys32="$(traced "C:\\windows\\system32\\")"
# planted_mapped TRACE FOLDER NAME...: the lines of TRACE that map one of the named DLLs from FOLDER
# (a Windows path).
planted_mapped() {
  local trace="$1" folder="$2" name; shift 2
  for name in "$@"; do grep -iF "Loaded L\"$(traced "$folder\\$name.dll")\"" "$trace" || true; done
}
# from_system32_only TEXT: every line of TEXT names a file in System32.
from_system32_only() { ! grep -viF "$sys32" <<<"$1" | grep -q .; }
loaded_from_system32() { grep -qiF "Loaded L\"$sys32$2\"" "$1"; }  # loaded_from_system32 TRACE FILE

echo "== the program, DLLs planted beside it (Wine, native first)"
fresh_prefix x11
folder="$scratch/program"
mkdir -p "$folder"
cp "$build/zelvo-vpn.exe" "$build/WebView2Loader.dll" "$folder/"
planted_names=(bcrypt crypt32 version)
for dll in "${imports[@]}"; do
  [[ "$known_dlls" == *" $dll "* ]] || planted_names+=("$dll")
done
for name in "${planted_names[@]}"; do cp "$scratch/planted.dll" "$folder/$name.dll"; done
# The loader is loaded (and asked) only once the registry names a runtime.
WINEDEBUG=-all wine reg add 'HKLM\SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v pv /d 131.0.2903.70 /f /reg:32 >/dev/null 2>&1
overrides="$(IFS=,; echo "${planted_names[*]}")=n,b"
(cd "$folder" && WINEDEBUG=+loaddll WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=;$overrides" \
  timeout 120 wine "$folder/zelvo-vpn.exe" 2>"$scratch/program.trace") &
program=$!
box="$(WINEDEBUG=-all timeout 90 wine "$build/win32-tests/program_probe.exe" question-box 60 no | tr -d '\r')" || true
wait "$program" || true
check "the program started and asked about the missing runtime (was: ${box:0:80})" \
  grep -q "Microsoft WebView2" <<<"$box"
check "Microsoft's loader was loaded" grep -qi 'Loaded L".*WebView2Loader.dll"' "$scratch/program.trace"
check "System32's bcrypt.dll was mapped (the loader's digest)" loaded_from_system32 "$scratch/program.trace" bcrypt.dll
check "System32's version.dll was mapped (for the loader)" loaded_from_system32 "$scratch/program.trace" version.dll
mapped="$(planted_mapped "$scratch/program.trace" "$(WINEDEBUG=-all winepath -w "$folder")" "${planted_names[@]}")"
check "no DLL planted beside the program was mapped (${planted_names[*]}): ${mapped:-none}" test -z "$mapped"

echo "== the setup, DLLs planted beside it (Wine, native first)"
# NSIS 3.08's setup limits the DLL search to System32 first thing, then maps the DLLs it loads by name
# (UXTHEME, USERENV, ...: its own upper-case spelling) from there by their full paths. What Wine maps
# while it starts the process, before the setup's first line, is no part of the setup: Wine's user32
# imports version.dll and a start-up step of Wine's loads uxtheme.dll by name (Windows' do neither).
# So: a planted uxtheme.dll may be mapped only before the setup's own first load, userenv.dll (asked
# for by the setup alone) never; and a planted version.dll binds only to Wine's user32, which then
# cannot start the setup at all. On Windows: docs/windows-checklist.md, 17.6.
fresh_prefix null
downloads="$scratch/Downloads"
installer="$(bash "$repo/packaging/windows/make-installer.sh" "$build" "$downloads" 2>/dev/null | tail -n1)"
win_downloads="$(WINEDEBUG=-all winepath -w "$downloads")"
run_setup() {  # run_setup TRACE PLANTED...: the setup /S with those DLLs beside it; its exit code
  local trace="$1" rc=0; shift
  for name in "$@"; do cp "$scratch/planted.dll" "$downloads/$name.dll"; done
  (cd "$downloads" && WINEDEBUG=+loaddll,+module \
    WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=;winemenubuilder.exe=d;version,uxtheme,userenv=n,b" \
    timeout 180 wine "$installer" /S 2>"$trace") || rc=$?
  for name in "$@"; do rm -f "$downloads/$name.dll"; done
  return "$rc"
}
# The setup's own loads: System32's files under NSIS's upper-case names.
setup_own_loads() { grep -F "Loaded L\"${sys32}UXTHEME.dll\"" "$1" >/dev/null && grep -F "Loaded L\"${sys32}USERENV.dll\"" "$1" >/dev/null; }
# planted_after_setup_started TRACE: planted files mapped after the setup's first own load.
planted_after_setup_started() {
  local first
  first="$(grep -nF "Loaded L\"${sys32}UXTHEME.dll\"" "$1" | head -n1 | cut -d: -f1)"
  if [[ -z "$first" ]]; then echo "(the setup never ran)"; return; fi
  tail -n +"$first" "$1" | grep -i 'Loaded L".*\.dll"' | grep -iF "$(traced "$win_downloads\\")" || true
}
rc=0
run_setup "$scratch/setup.trace" uxtheme userenv || rc=$?
check "with uxtheme.dll and userenv.dll beside it, the setup installs silently (exit code $rc)" test "$rc" -eq 0
check "the setup mapped its own uxtheme.dll and userenv.dll from System32" setup_own_loads "$scratch/setup.trace"
mapped="$(planted_mapped "$scratch/setup.trace" "$win_downloads" userenv)"
check "the planted userenv.dll was never mapped: ${mapped:-none}" test -z "$mapped"
late="$(planted_after_setup_started "$scratch/setup.trace")"
check "no planted DLL was mapped once the setup ran: ${late:-none}" test -z "$late"
rc=0
run_setup "$scratch/setup-version.trace" version || rc=$?
# The stand-in exports nothing: every import bound to it is named in a warning with its importer.
importers="$(sed -n 's/.*No implementation for version\.dll\..* imported from L"\(.*\)", setting.*/\1/p' \
  "$scratch/setup-version.trace" | sort -u)"
check "a planted version.dll binds to Wine's user32 alone (${importers:-nothing}; setup exit code $rc)" \
  test "$importers" == "${sys32}user32.dll"

if [[ -n "${ZELVO_DEBUG_WINE:-}" ]]; then grep -i 'Loaded L"' "$scratch"/*.trace; fi
[[ "$failures" -eq 0 ]]
