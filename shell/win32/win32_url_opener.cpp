/*
 * Hands URLs and file paths to ShellExecuteExW and looks up in the registry whether a scheme has a
 * handler. Opening a URL and showing a file share one helper, which turns a refused start into a
 * failure carrying the system's error text. The handler check starts nothing: it only reads keys
 * under HKEY_CLASSES_ROOT.
 */
#include "shell/win32/win32_url_opener.h"

#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

Result<void> shell_execute(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the call may return before the target starts otherwise, and a failure would be lost.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return failure(system_error_text(GetLastError()));
  return success();
}

bool key_exists(HKEY root, const std::wstring& path) {
  OwnedRegistryKey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace

Result<void> Win32UrlOpener::open_url(const std::string& url) { return shell_execute(L"open", to_wide(url), nullptr); }

Result<void> Win32UrlOpener::reveal_item(const std::string& path) {
  // The quotes keep a path with spaces or commas together as one item for Explorer.
  const std::wstring parameters = L"/select,\"" + to_wide(path) + L"\"";
  return shell_execute(L"open", L"explorer.exe", parameters.c_str());
}

bool Win32UrlOpener::has_handler_for_scheme(const std::string& scheme) {
  // A separator would make the name a path to a deeper key, and an empty name would open
  // HKEY_CLASSES_ROOT itself.
  if (scheme.empty() || scheme.find_first_of("\\/") != std::string::npos) return false;
  const std::wstring name = to_wide(scheme);
  OwnedRegistryKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  const bool protocol =
      RegQueryValueExW(key.get(), L"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  return protocol && key_exists(HKEY_CLASSES_ROOT, name + L"\\shell\\open\\command");
}

}  // namespace zelvo::win32
