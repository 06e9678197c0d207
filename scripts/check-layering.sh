#!/usr/bin/env bash
# scripts/check-layering.sh BUILD_DIR: holds the layers to their rules.
# scripts/check-layering.sh --includes-only [ROOT]: rules 1 and 2 only, on the tree at ROOT (default:
# this checkout); its own test runs it on small fixture trees.
#  1. The portable layers (host/, hosting/, the shell's interfaces shell/*.h) and what tools/ and bench/
#     build name no platform header (Windows, POSIX, GTK/GLib/WebKit) and no backend of the shell.
#     bench/reference_* is left out: a bare platform program to compare against, no product code.
#  2. Nothing in shell/ includes the host (host/, hosting/) or a composition root (app/).
#  3. host/ and hosting/ compile for Windows (MinGW-w64, syntax only).
# Includes are read in every spelling: quoted or angle-bracketed, with or without "./" and "../", the
# latter also resolved from the including file's own folder.
set -euo pipefail

includes_only=0
if [ "${1:-}" = "--includes-only" ]; then
  includes_only=1
  root="${2:-$(dirname "$0")/..}"
else
  root="$(dirname "$0")/.."
  build="$(realpath "${1:?usage: check-layering.sh BUILD_DIR | --includes-only [ROOT]}")"
fi
cd "$root"
status=0

# Headers of the platforms, matched against an include's spelling without case (Windows' file names
# have none). The portable code reaches all of these through the shell's interfaces.
windows_headers='windows|winsock|winsock2|ws2tcpip|ws2def|mswsock|winhttp|wininet|wincrypt|winreg|winuser|winbase'
windows_headers+='|winnt|winerror|winternl|winioctl|windef|wtsapi32|shlobj|shlobj_core|shellapi|shlwapi|shtypes'
windows_headers+='|shobjidl|objbase|objidl|combaseapi|ole2|oleauto|olectl|unknwn|knownfolders|bcrypt|ncrypt|dpapi'
windows_headers+='|wtypes|wtypesbase|commctrl|commdlg|dwmapi|psapi|tlhelp32|userenv|sddl|aclapi|accctrl|ntstatus'
windows_headers+='|processthreadsapi|synchapi|fileapi|handleapi|libloaderapi|errhandlingapi|memoryapi'
windows_headers+='|sysinfoapi|stringapiset|tchar|strsafe|pathcch|iphlpapi|propsys|propvarutil|webview2'
windows_headers+='|webview2environmentoptions'
posix_headers='unistd|fcntl|poll|spawn|pwd|grp|dlfcn|pthread|dirent|termios|syslog|netdb|glob|fnmatch|libgen'
posix_headers+='|sched|semaphore|malloc|execinfo|ifaddrs|utmp|wordexp'
gtk_headers='gtk|gdk|gdk-pixbuf|gdkx|glib|glib-object|gio|gobject|gmodule|webkit|webkit2|jsc|javascriptcore'
gtk_headers+='|libsoup|libayatana-appindicator|libappindicator|atk|cairo|pango'
platform_header="^((${windows_headers})\\.h|wrl(\\.h|/.*)|(${posix_headers})\\.h|(sys|netinet|arpa|linux|asm)/.*"
platform_header+="|(${gtk_headers})(\\.h|/.*))\$"
backend_path='^(shell/(linux|posix|gtk|win32)|app)/'
host_path='^(host|hosting|app)/'

# Prints "file:line: #include <spelling>" for every include in the files named on standard input whose
# spelling names a platform header (when platform=1) or whose path matches `forbidden`.
scan_includes() {
  local platform="$1" forbidden="$2"
  # Regular expressions go through the environment: awk -v would read their backslashes as escapes.
  # shellcheck disable=SC2016 # the program is awk's, its $ fields are awk's
  platform="$platform" platform_re="$platform_header" forbidden="$forbidden" xargs -r awk '
    BEGIN { platform = ENVIRON["platform"] + 0; platform_re = ENVIRON["platform_re"]; forbidden = ENVIRON["forbidden"] }
    function normal(path,   parts, n, i, out, kept, k) {
      n = split(path, parts, "/"); k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k > 0) k--; continue }
        kept[++k] = parts[i]
      }
      out = ""
      for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") kept[i]
      return out
    }
    match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]+[>"]/) {
      directive = substr($0, RSTART, RLENGTH)
      quoted = index(directive, "\"") > 0
      spelling = directive; sub(/^[^<"]*[<"]/, "", spelling); sub(/[>"]$/, "", spelling)
      written = normal(spelling)
      beside = FILENAME; sub(/[^\/]*$/, "", beside)
      resolved = quoted ? normal(beside spelling) : written
      bad = (platform && tolower(written) ~ platform_re) || written ~ forbidden || resolved ~ forbidden
      if (bad) print FILENAME ":" FNR ": " directive
    }'
}

sources() { find "$@" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) | sort; }
present() { local dir; for dir in "$@"; do [ -d "$dir" ] && echo "$dir"; done; return 0; }

mapfile -t portable_dirs < <(present host hosting)
portable=$( { [ "${#portable_dirs[@]}" -eq 0 ] || sources "${portable_dirs[@]}"; [ ! -d shell ] || find shell -maxdepth 1 -type f -name '*.h' | sort; } \
  | scan_includes 1 "$backend_path")
env_reads=$( { [ "${#portable_dirs[@]}" -eq 0 ] || sources "${portable_dirs[@]}"; } | xargs -r grep -nHE 'XDG_|getenv\("HOME' || true)
if [ -n "$portable$env_reads" ]; then
  echo "platform code in the portable layers:"; printf '%s\n' "$portable" "$env_reads" | sed '/^$/d'; status=1
fi

mapfile -t build_dirs < <(present tools bench)
tooling=$( { [ "${#build_dirs[@]}" -eq 0 ] || sources "${build_dirs[@]}"; } | { grep -vE '^bench/reference_' || true; } | scan_includes 1 "$backend_path")
if [ -n "$tooling" ]; then
  echo "platform code in tools/ or bench/:"; echo "$tooling"; status=1
fi

upward=$( { [ ! -d shell ] || sources shell; } | scan_includes 0 "$host_path")
if [ -n "$upward" ]; then
  echo "shell/ includes the host or a composition root:"; echo "$upward"; status=1
fi

if [ "$includes_only" -eq 1 ]; then
  [ "$status" -eq 0 ] && echo "layering (includes): ok"
  exit "$status"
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
  # shellcheck disable=SC2016 # expanded by the inner shell, from the exported variables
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
