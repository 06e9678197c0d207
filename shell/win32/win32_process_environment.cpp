#include "shell/win32/win32_process_environment.h"

#include <windows.h>
// Need <windows.h> before them.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cwctype>
#include <optional>

#include "shell/win32/com_ptr.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {

Result<std::wstring> program_file_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return failure(system_error_text(GetLastError()));
    // A full buffer means the path was cut: try again with more room.
    if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::string> Win32ProcessEnvironment::program_path() {
  auto path = program_file_path();
  if (!path) return failure(path.error());
  return to_utf8(*path);
}

std::string Win32ProcessEnvironment::working_folder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return {};
  buffer.resize(length);
  return to_utf8(buffer);
}

std::string Win32ProcessEnvironment::computer_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return {};
  return to_utf8(std::wstring(name, length));
}

Result<void> Win32ProcessEnvironment::set_working_folder(const std::string& folder) {
  if (!SetCurrentDirectoryW(to_wide(folder).c_str())) return failure(system_error_text(GetLastError()));
  return success();
}

namespace {

// "C:\..." or "\\server\share\...": a path that does not depend on the working folder.
bool is_absolute_windows_path(const std::wstring& path) {
  const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
  return drive || unc;
}

std::optional<std::wstring> environment_value(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

std::optional<std::wstring> known_local_app_data() {
  CoTaskString path;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, path.put());
  if (FAILED(result) || path.view().empty()) return std::nullopt;
  return path.view();
}

}  // namespace

std::string Win32ProcessEnvironment::local_app_data() {
  // LOCALAPPDATA when it names an absolute folder; unset, empty or relative (which would put the
  // profile and the log beside whatever folder the program was started from), the user's known
  // folder instead.
  if (auto value = environment_value(L"LOCALAPPDATA"); value && is_absolute_windows_path(*value))
    return to_utf8(*value);
  if (auto known = known_local_app_data()) return to_utf8(*known);
  return ".";
}

}  // namespace zelvo::win32
