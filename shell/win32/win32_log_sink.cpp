#include "shell/win32/win32_log_sink.h"

#include <windows.h>

#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {

bool create_folder_tree(const std::wstring& folder) {
  if (folder.empty()) return false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const auto separator = folder.find_last_of(L"\\/");
  // Stops at a drive ("C:") or a relative first component, which exist or fail below.
  if (separator != std::wstring::npos && separator > 0 && folder[separator - 1] != L':') {
    create_folder_tree(folder.substr(0, separator));
  }
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void Win32LogSink::append(const std::string& file_path, std::string_view entry) {
  const std::wstring path = to_wide(file_path);
  const auto separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) create_folder_tree(path.substr(0, separator));
  // FILE_APPEND_DATA alone: every write lands at the end of the file, also beside another writer.
  const OwnedFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
}

}  // namespace zelvo::win32
