#include "shell/win32/win32_update_system.h"

#include <windows.h>

#include <vector>

#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

// Open for writing and reading back; others may read but not change or delete it while it is
// checked, so the file that was verified is the file that gets started.
class Win32InstallerFile final : public shell::InstallerFile {
 public:
  Win32InstallerFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32InstallerFile() override { close_handle(); }

  const std::string& path() const override { return path_; }

  Result<void> write(std::span<const char> piece) override {
    while (!piece.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(piece.size(), 1u << 30));
      if (!WriteFile(handle_, piece.data(), chunk, &written, nullptr))
        return failure(system_error_text(GetLastError()));
      piece = piece.subspan(written);
    }
    return success();
  }

  Result<std::span<const std::uint8_t>> contents() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) return failure(system_error_text(GetLastError()));
    bytes_.resize(static_cast<size_t>(size.QuadPart));
    OVERLAPPED from_start{};
    size_t done = 0;
    while (done < bytes_.size()) {
      from_start.Offset = static_cast<DWORD>(done);
      from_start.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
      DWORD read = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes_.size() - done, 1u << 30));
      if (!ReadFile(handle_, bytes_.data() + done, chunk, &read, &from_start)) {
        return failure(system_error_text(GetLastError()));
      }
      if (read == 0) return failure("the installer file ended early");
      done += read;
    }
    return std::span<const std::uint8_t>(bytes_);
  }

  Result<void> close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return success();
    const bool closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    bytes_.clear();
    if (!closed) return failure(system_error_text(GetLastError()));
    return success();
  }

  void remove() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition);
      close_handle();
    }
    DeleteFileW(to_wide(path_).c_str());
  }

 private:
  void close_handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
};

// Quotes one argument so CommandLineToArgvW and the C runtime read it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& argument, bool always) {
  if (!always && !argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring process_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line;
  append_quoted(line, program, true);
  for (const auto& argument : arguments) {
    line += L' ';
    append_quoted(line, argument, false);
  }
  return line;
}

Result<std::unique_ptr<shell::InstallerFile>> Win32UpdateSystem::create_installer_file(const std::string& name) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return failure(system_error_text(GetLastError()));
  std::wstring path(folder, length);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += to_wide(name);
  // A file or link of that name goes first (a link is deleted itself, never followed); then the
  // name must be new, so nothing planted in between is opened.
  DeleteFileW(path.c_str());
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failure(system_error_text(GetLastError()));
  return std::unique_ptr<shell::InstallerFile>(std::make_unique<Win32InstallerFile>(handle, to_utf8(path)));
}

Result<void> Win32UpdateSystem::start_program(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring program_wide = to_wide(program);
  std::vector<std::wstring> arguments_wide;
  for (const auto& argument : arguments) arguments_wide.push_back(to_wide(argument));
  std::wstring command_line = process_command_line(program_wide, arguments_wide);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program_wide.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return failure(system_error_text(GetLastError()));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return success();
}

void Win32UpdateSystem::exit_now(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace zelvo::win32
