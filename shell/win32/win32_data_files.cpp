/*
 * Reads, replaces and removes small whole files in one folder; each call opens and closes its own
 * handles, so the object holds no state but the folder path. A replacement is staged under the
 * target's name plus .new and then moved over it, so a failure before the move leaves the old
 * contents in place. A missing file is a normal outcome for reading and removing, while other
 * system errors come back with the step, the path and the system's text.
 */
#include "shell/win32/win32_data_files.h"

#include <shlobj.h>
#include <windows.h>

#include <utility>

#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

Failure step_failed(const std::string& step, const std::wstring& path, DWORD code) {
  return failure(step + " " + to_utf8(path) + ": " + system_error_text(code));
}

}  // namespace

Win32DataFiles::Win32DataFiles(std::string folder) : folder_(std::move(folder)) {}

std::wstring Win32DataFiles::path_of(const std::string& name) const { return to_wide(folder_ + "\\" + name); }

Result<std::optional<std::string>> Win32DataFiles::read(const std::string& name, std::size_t max_bytes) {
  const std::wstring path = path_of(name);
  // Write access isn't shared, so the open fails while another handle can write to the file.
  const OwnedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<std::string>{};
    return step_failed("open", path, code);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return step_failed("read", path, GetLastError());
  // Checked before the buffer is allocated. The limit is inclusive: with max_bytes 10, a file of
  // 10 bytes is read and one of 11 is refused.
  if (static_cast<unsigned long long>(size.QuadPart) > max_bytes)
    return failure(to_utf8(path) + " is larger than " + std::to_string(max_bytes) + " bytes", ErrorKind::too_large);
  std::string contents(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // An empty file skips the read and comes back as an empty string, distinct from the empty
  // optional of a missing file.
  if (!contents.empty() && !ReadFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &got, nullptr))
    return step_failed("read", path, GetLastError());
  contents.resize(got);
  return std::optional<std::string>(std::move(contents));
}

Result<void> Win32DataFiles::replace(const std::string& name, std::string_view contents) {
  const std::wstring folder = to_wide(folder_);
  // Makes missing parent folders too, and returns its error code directly instead of through
  // GetLastError().
  const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
    return step_failed("create folder", folder, static_cast<DWORD>(made));
  const std::wstring path = path_of(name);
  const std::wstring staged = path + L".new";
  {
    // The inner block closes the handle before the move, which this unshared handle would block.
    OwnedFileHandle file(
        CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return step_failed("create", staged, GetLastError());
    DWORD written = 0;
    if (!WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) ||
        written != contents.size() || !FlushFileBuffers(file.get()) || !close_reporting(file)) {
      // Saved first, as DeleteFileW can overwrite the last error.
      const DWORD code = GetLastError();
      DeleteFileW(staged.c_str());
      return step_failed("write", staged, code);
    }
  }
  if (!MoveFileExW(staged.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(staged.c_str());
    return step_failed("replace", path, code);
  }
  return success();
}

Result<void> Win32DataFiles::remove(const std::string& name) {
  const std::wstring path = path_of(name);
  if (!DeleteFileW(path.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return step_failed("remove", path, code);
  }
  return success();
}

}  // namespace zelvo::win32
