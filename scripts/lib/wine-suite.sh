# shellcheck shell=bash
# Sourced by every suite that runs under Wine: the environment, a scratch folder removed at exit, a
# fresh prefix per suite (its server ended at exit) and the ok/FAIL check with its failure count.
# A suite that starts more to stop at exit defines suite_cleanup; it runs before the prefixes end.

# No debugger (a crash must fail), no Mono or Gecko.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
scratch="$(mktemp -d)"
prefixes=()
wine_suite_cleanup() {
  local prefix
  if declare -F suite_cleanup >/dev/null; then suite_cleanup || true; fi
  for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; done
  rm -rf "$scratch"
}
trap wine_suite_cleanup EXIT

# A new prefix for the next suite; "null" runs without any display, "x11" on $DISPLAY.
fresh_prefix() {  # fresh_prefix null|x11
  export WINEPREFIX="$scratch/prefix-${#prefixes[@]}"
  prefixes+=("$WINEPREFIX")
  wineboot -i >/dev/null 2>&1
  if [[ "$1" == null ]]; then wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1; fi
  wineserver -w
  # One server for the whole suite: a new one would run wineboot again, which resets what the suite
  # set in "Volatile Environment".
  wineserver -p
}

failures=0
check() {  # check WHAT COMMAND...: prints ok or FAIL
  local what="$1"
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
contains() { [[ "$1" == *"$2"* ]]; }
absent() { [[ ! -e "$1" ]]; }
