/*
 * Turns the start at login on and off by probing, writing and deleting one named value under the
 * current user's Run key. Each method opens its own short-lived key handle with the access it
 * needs and makes its calls through registry_, so nothing is cached between calls.
 */
#include "shell/win32/win32_autostart.h"

#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {

bool RunKeyAutostart::is_enabled() {
  OwnedRegistryKey key;
  if (registry_.open_key(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // With no data buffer the query still succeeds and reports the size, so the value needn't be
  // read or parsed.
  const LSTATUS status = registry_.query_value(key.get(), value_name_.c_str(), nullptr, nullptr, nullptr, &size);
  return status == ERROR_SUCCESS && size != 0;
}

Result<void> RunKeyAutostart::enable(const std::string& program_path) {
  // Started at login, the window stays in the notification area.
  const std::wstring data = L"\"" + to_wide(program_path) + L"\" " + kQuietStartArgument;
  OwnedRegistryKey key;
  // Creating also opens a key that already exists.
  LSTATUS status = registry_.create_key(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                        nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) return failure("RegCreateKeyEx failed: " + std::to_string(static_cast<long>(status)));
  // The size counts the terminating NUL.
  status = registry_.set_value(key.get(), value_name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return failure("RegSetValueEx failed: " + std::to_string(static_cast<long>(status)));
  return success();
}

void RunKeyAutostart::disable() {
  OwnedRegistryKey key;
  // Failures end here unreported, the delete's status included; is_enabled() tells what came of
  // it.
  if (registry_.open_key(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_WRITE, key.put()) != ERROR_SUCCESS) return;
  registry_.delete_value(key.get(), value_name_.c_str());
}

}  // namespace zelvo::win32
