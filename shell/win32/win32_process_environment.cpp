#include "shell/win32/win32_process_environment.h"

#include <windows.h>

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

Result<void> Win32ProcessEnvironment::set_working_folder(const std::string& folder) {
  if (!SetCurrentDirectoryW(to_wide(folder).c_str())) return failure(system_error_text(GetLastError()));
  return success();
}

std::string Win32ProcessEnvironment::local_app_data() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size == 0) return ".";
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
  if (length == 0 || length >= size) return ".";
  value.resize(length);
  return to_utf8(value);
}

}  // namespace zelvo::win32
