#!/usr/bin/env bash
# scripts/check-owned-handles.sh: the program's code (host/, hosting/, shell/, app/) gives handles back
# only through owners (shell/owned_handle.h and the platform owners built on it): a release call of
# libcurl, libqrencode, GLib or WebKit, a POSIX descriptor or a Win32 handle appears in the owner
# headers and nowhere else. Fails listing each call found elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
owners='^(shell/owned_handle\.h|shell/linux/owned_fd\.h|shell/gtk/gobject_ptr\.h|shell/gtk/gtk_ptr\.h|shell/win32/win32_handles\.h|shell/win32/win32_socket\.h|shell/win32/com_ptr\.h):'
releases='curl_easy_cleanup|curl_slist_free_all|curl_url_cleanup|curl_free|QRcode_free'
releases+='|g_object_unref|g_variant_unref|g_bytes_unref|g_error_free|g_free|g_strfreev|webkit_[a-z_]+_unref'
releases+='|RegCloseKey|CloseHandle|FreeLibrary|LocalFree|GlobalFree|CoTaskMemFree|WinHttpCloseHandle|closesocket'
found=$(git ls-files --cached --others --exclude-standard -- 'host/*' 'hosting/*' 'shell/*' 'app/*' |
  grep -E '\.(c|cc|cpp|h|hpp)$' | while read -r file; do [ -f "$file" ] && echo "$file"; done |
  xargs -r grep -nHE "(^|[^A-Za-z0-9_])(${releases}|::close)[[:space:]]*\\(" |
  grep -vE "$owners" || true)
if [ -n "$found" ]; then
  echo "handles released outside their owners (use an OwnedHandle):"
  echo "$found"
  exit 1
fi
echo "owned handles: ok"
