#include "shell/win32/win32_update_system.h"

#include <windows.h>

#include <array>
#include <vector>

#include "shell/update_folder_name.h"
#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_random_source.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_update_leftovers.h"

namespace zelvo::win32 {
namespace {

// Written through a handle that others may only read. seal() trades it for a read-only handle that
// shares only reading: from then on nobody can write, rename or delete the file (the folder cannot
// be removed while it holds a file either) until the installer has been started from it and this
// process ends; CreateProcessW opens the file for reading and running, which that sharing allows.
class Win32InstallerFile final : public shell::InstallerFile {
 public:
  Win32InstallerFile(OwnedFileHandle handle, std::wstring folder, std::string path)
      : handle_(std::move(handle)), folder_(std::move(folder)), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }

  Result<void> write(std::span<const char> piece) override {
    while (!piece.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(piece.size(), 1u << 30));
      if (!WriteFile(handle_.get(), piece.data(), chunk, &written, nullptr))
        return failure(system_error_text(GetLastError()));
      piece = piece.subspan(written);
    }
    return success();
  }

  Result<void> seal() override {
    if (sealed_) return success();
    if (!FlushFileBuffers(handle_.get())) return failure(system_error_text(GetLastError()));
    handle_.reset();
    // The folder is ours and new; the name in it is the one just written. Opening without sharing
    // writes or deletes fails while anyone else still has it open that way.
    handle_.reset(CreateFileW(to_wide(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle_) return failure(system_error_text(GetLastError()));
    sealed_ = true;
    return success();
  }

  Result<std::span<const std::uint8_t>> contents() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_.get(), &size)) return failure(system_error_text(GetLastError()));
    bytes_.resize(static_cast<size_t>(size.QuadPart));
    OVERLAPPED from_start{};
    size_t done = 0;
    while (done < bytes_.size()) {
      from_start.Offset = static_cast<DWORD>(done);
      from_start.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
      DWORD read = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes_.size() - done, 1u << 30));
      if (!ReadFile(handle_.get(), bytes_.data() + done, chunk, &read, &from_start)) {
        return failure(system_error_text(GetLastError()));
      }
      if (read == 0) return failure("the installer file ended early");
      done += read;
    }
    return std::span<const std::uint8_t>(bytes_);
  }

  Result<void> close() override {
    if (!handle_) return success();
    const bool closed = close_reporting(handle_);
    bytes_.clear();
    if (!closed) return failure(system_error_text(GetLastError()));
    return success();
  }

  void remove() override {
    if (handle_ && !sealed_) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
    handle_.reset();
    DeleteFileW(to_wide(path_).c_str());
    RemoveDirectoryW(folder_.c_str());
  }

 private:
  OwnedFileHandle handle_;
  std::wstring folder_;
  std::string path_;
  bool sealed_ = false;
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
  for (size_t i = 0; i < arguments.size(); ++i) {
    line += L' ';
    // A Windows path holds no quote, so the folder cannot end the command line early.
    if (i + 1 == arguments.size() && arguments[i].starts_with(L"/D=") &&
        arguments[i].find(L'"') == std::wstring::npos) {
      line += arguments[i];
    } else {
      append_quoted(line, arguments[i], false);
    }
  }
  return line;
}

std::vector<std::string> Win32UpdateSystem::installer_arguments() const {
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) return {"/S"};  // the installer's own default folder
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  const size_t separator = program.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {"/S"};
  return {"/S", "/D=" + to_utf8(program.substr(0, separator))};
}

std::string Win32UpdateSystem::installer_file_name() const { return "diverive-update-setup.exe"; }

namespace {

// This user's temporary folder, ending in a backslash.
Result<std::wstring> temp_folder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return failure(system_error_text(GetLastError()));
  std::wstring base(temp, length);
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  return base;
}

}  // namespace

std::vector<std::wstring> Win32UpdateSystem::remove_leftover_update_folders() {
  const auto base = temp_folder();
  if (!base) return {};
  const std::lock_guard lock(folders_mutex_);
  // Not the folder of an update this process is running.
  return remove_update_leftovers(*base, [this](const std::wstring& folder) { return own_folders_.contains(folder); });
}

Result<std::unique_ptr<shell::InstallerFile>> Win32UpdateSystem::create_installer_file(const std::string& name) {
  const auto temp = temp_folder();
  if (!temp) return failure(temp.error());
  const std::wstring& base = *temp;
  const std::lock_guard lock(folders_mutex_);
  // A fresh folder of a random name for every update: nothing planted beside the installer (a DLL it
  // would load from its own folder, an old file of the same name) is there, and no other update
  // shares it.
  Win32RandomSource random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::array<unsigned char, 8> bytes{};
    if (auto filled = random.fill(bytes); !filled) return failure(filled.error());
    const std::wstring folder = base + to_wide(shell::update_folder_name(bytes));
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return failure(system_error_text(GetLastError()));
    }
    const std::wstring path = folder + L'\\' + to_wide(name);
    OwnedFileHandle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
      const DWORD error = GetLastError();
      RemoveDirectoryW(folder.c_str());
      return failure(system_error_text(error));
    }
    own_folders_.insert(folder);
    return std::unique_ptr<shell::InstallerFile>(
        std::make_unique<Win32InstallerFile>(std::move(handle), folder, to_utf8(path)));
  }
  return failure("no fresh folder could be made in " + to_utf8(base));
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
  // Nothing waits for the installer: both handles go on return.
  const OwnedKernelHandle thread(process.hThread);
  const OwnedKernelHandle started(process.hProcess);
  return success();
}

Result<void> Win32UpdateSystem::open_package(const std::string&) {
  return failure("packages are started as installers here");
}

void Win32UpdateSystem::exit_now(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace zelvo::win32
