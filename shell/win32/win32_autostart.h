// Start with Windows: a value (the program's start-at-login name) under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
#pragma once

#include <windows.h>

#include <string>

#include "shell/shell.h"

namespace zelvo::win32 {

// The registry calls the store makes. Wine ignores registry permissions, so tests replace
// `create_key` to see the access-denied path; everything else is the real registry.
struct RunKeyRegistry {
  decltype(&RegOpenKeyExW) open_key = &RegOpenKeyExW;
  decltype(&RegCreateKeyExW) create_key = &RegCreateKeyExW;
  decltype(&RegQueryValueExW) query_value = &RegQueryValueExW;
  decltype(&RegSetValueExW) set_value = &RegSetValueExW;
  decltype(&RegDeleteValueW) delete_value = &RegDeleteValueW;
};

// The argument of a start at login: the window stays in the notification area.
inline constexpr wchar_t kQuietStartArgument[] = L"--minimized";

inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RunKeyAutostart final : public shell::AutostartStore {
 public:
  explicit RunKeyAutostart(std::wstring value_name, RunKeyRegistry registry = {})
      : value_name_(std::move(value_name)), registry_(registry) {}

  // On when the value exists with a non-empty data size, whatever its type or content (a value an
  // older version wrote, without the quiet start, counts as on).
  bool is_enabled() override;
  // Writes the quoted path and the quiet start's argument as REG_SZ; fails with "RegCreateKeyEx failed: <status>" or
  // "RegSetValueEx failed: <status>".
  Result<void> enable(const std::string& program_path) override;
  void disable() override;

 private:
  std::wstring value_name_;
  RunKeyRegistry registry_;
};

}  // namespace zelvo::win32
