#!/usr/bin/env bash
# The layering gate's own test: each case is a one-file tree; the gate must name the file when the
# case is a breach and pass the tree when it is allowed.
set -uo pipefail
gate="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layering.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expectation | file in the tree | its line
cases=$(cat <<'EOF'
caught  | host/a.cpp                  | #include <windows.h>
caught  | host/a.cpp                  | #include <Windows.h>
caught  | hosting/a.h                 | #include <winsock2.h>
caught  | host/a.cpp                  | #include <shlobj.h>
caught  | host/a.cpp                  | #include <objbase.h>
caught  | host/a.cpp                  | #include <shellapi.h>
caught  | host/a.cpp                  | #include <wrl/client.h>
caught  | host/a.cpp                  | #include "windows.h"
caught  | host/a.cpp                  | #include <pthread.h>
caught  | host/a.cpp                  | #include <dirent.h>
caught  | host/a.cpp                  | #include <unistd.h>
caught  | host/a.cpp                  | #include <sys/stat.h>
caught  | host/a.cpp                  | #include <dlfcn.h>
caught  | hosting/a.cpp               | #include <gtk/gtk.h>
caught  | hosting/a.cpp               | #include <glib.h>
caught  | hosting/a.cpp               | #include <glib/gstdio.h>
caught  | host/a.cpp                  | #include <gio/gio.h>
caught  | host/a.cpp                  | #include <webkit2/webkit2.h>
caught  | host/a.cpp                  | #include <JavaScriptCore/JavaScript.h>
caught  | host/a.cpp                  | #include <libsoup/soup.h>
caught  | host/a.cpp                  |   #  include <windows.h>
caught  | host/a.cpp                  | const char* home = getenv("HOME");
caught  | host/a.cpp                  | const char* data = "XDG_DATA_HOME";
caught  | host/a.cpp                  | #include "shell/gtk/gtk_icon.h"
caught  | host/a.cpp                  | #include "shell/linux/private_folder.h"
caught  | host/a.cpp                  | #include "../shell/linux/private_folder.h"
caught  | host/update/a.cpp           | #include "../../shell/win32/win32_text.h"
caught  | host/a.cpp                  | #include <shell/win32/win32_text.h>
caught  | host/a.cpp                  | #include "./shell/gtk/gtk_icon.h"
caught  | host/a.cpp                  | #include "app/gtk/gtk_entry.cpp"
caught  | shell/a.h                   | #include <windows.h>
caught  | shell/a.h                   | #include "shell/gtk/gtk_icon.h"
caught  | shell/gtk/a.cpp             | #include "host/launcher.h"
caught  | shell/linux/a.cpp           | #include "hosting/utf8.h"
caught  | shell/win32/a.cpp           | #include "../../host/launcher.h"
caught  | shell/win32/a.cpp           | #include "../../hosting/../host/launcher.h"
caught  | shell/gtk/a.cpp             | #include <host/launcher.h>
caught  | shell/gtk/a.cpp             | #include <hosting/app_identity.h>
caught  | shell/gtk/gtk_entry.cpp     | #include "host/launcher.h"
caught  | shell/linux/updater_entry.cpp | #include "host/update/update_command.h"
caught  | shell/a.h                   | #include "app/x.h"
caught  | tools/a.cpp                 | #include <gtk/gtk.h>
caught  | tools/a.cpp                 | #include <windows.h>
caught  | tools/a.cpp                 | #include "shell/gtk/gtk_icon.h"
caught  | bench/a.cpp                 | #include <webkit2/webkit2.h>
caught  | bench/a.cpp                 | #include <unistd.h>
caught  | bench/a.cpp                 | #include "../shell/linux/owned_fd.h"
allowed | bench/reference_window.cpp  | #include <gtk/gtk.h>
allowed | bench/reference_window.cpp  | #include "shell/gtk/gtk_bench_marks.h"
allowed | bench/a.cpp                 | #include "hosting/asset_server.h"
allowed | tools/a.cpp                 | #include <openssl/sha.h>
allowed | host/a.cpp                  | #include <string>
allowed | host/a.cpp                  | #include "shell/result.h"
allowed | host/a.cpp                  | #include "hosting/utf8.h"
allowed | host/a.cpp                  | #include "window_lifecycle.h"
allowed | host/a.cpp                  | #include <curl/curl.h>
allowed | host/a.cpp                  | // a comment that names <windows.h>
allowed | hosting/a.cpp               | #include <nlohmann/json.hpp>
allowed | hosting/a.cpp               | #include <brotli/decode.h>
allowed | shell/gtk/a.cpp             | #include <gtk/gtk.h>
allowed | shell/gtk/a.cpp             | #include "shell/linux/owned_fd.h"
allowed | shell/gtk/a.cpp             | #include "gtk_icon.h"
allowed | shell/win32/a.cpp           | #include <windows.h>
allowed | shell/linux/a.cpp           | #include <sys/socket.h>
allowed | app/gtk/gtk_entry.cpp       | #include "host/launcher.h"
allowed | app/gtk/gtk_entry.cpp       | #include <gtk/gtk.h>
allowed | app/win32/win32_entry.cpp   | #include <windows.h>
EOF
)

failures=0
count=0
indented() { local text_line; while IFS= read -r text_line; do printf '    %s\n' "$text_line"; done <<<"$1"; }
while IFS='|' read -r expectation file line; do
  expectation=$(echo "$expectation" | xargs)
  file=$(echo "$file" | xargs)
  line="${line# }"
  count=$((count + 1))
  tree="$work/$count"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/$file"
  output=$(bash "$gate" --includes-only "$tree" 2>&1)
  rc=$?
  if [ "$expectation" = caught ]; then
    if [ "$rc" -eq 0 ] || ! grep -qF "$file:1:" <<<"$output"; then
      echo "FAIL: not caught in $file: $line"; indented "$output"; failures=$((failures + 1))
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: refused in $file: $line"; indented "$output"; failures=$((failures + 1))
  fi
done <<<"$cases"

# The checkout itself passes.
if ! output=$(bash "$gate" --includes-only 2>&1); then
  echo "FAIL: the tree breaks its layers:"; echo "$output"; failures=$((failures + 1))
fi

echo "layering gate: $count cases, $failures failed"
[ "$failures" -eq 0 ]
