/*
 * Gives tests real folders, files and environment variables through plain Win32 calls. A folder or
 * file that cannot be created throws, which stops the test at its setup, while read_file returns
 * an empty string for a file it cannot open, so callers can poll for one.
 */
#include "support.h"

#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include <atomic>
#include <stdexcept>

namespace zelvo::win32::testing {

TempFolder::TempFolder(const std::wstring& name) {
  // The process id separates test programs running side by side and the counter separates folders
  // within one, so two folders named "temp" end in -0-temp and -1-temp.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  path_ = std::wstring(temp) + L"zelvo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(counter++) + L"-" + name;
  if (!CreateDirectoryW(path_.c_str(), nullptr)) throw std::runtime_error("cannot create a test folder");
}

TempFolder::~TempFolder() {
  std::wstring from = path_;
  from.push_back(L'\0');  // the list of paths ends with a second NUL
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationW(&operation);
}

std::string read_file(const std::wstring& path) {
  // Full sharing accepts handles that others already hold for writing or deleting. A holder that
  // does not share reading still makes the open fail, which reads as empty.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void write_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a test file");
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void set_environment(const wchar_t* name, const wchar_t* value) { SetEnvironmentVariableW(name, value); }

}  // namespace zelvo::win32::testing
