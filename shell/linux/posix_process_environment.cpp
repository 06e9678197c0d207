/*
 * Answers questions about the running process from system calls and environment variables. The
 * program's path is read once, in the constructor, and that stored result is returned afterwards,
 * be it a path or a failure; the other values are looked up on each call.
 */
#include "shell/linux/posix_process_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {

namespace {

Result<std::string> read_program_path() {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return failure(errno_text(errno));
    // readlink truncates silently: a full buffer may be a cut path, so try again with more room.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    // A path of exactly 256 bytes fills the first buffer, so it is read again with 512, which
    // leaves room to prove it whole.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

PosixProcessEnvironment::PosixProcessEnvironment() : program_path_(read_program_path()) {}

Result<std::string> PosixProcessEnvironment::program_path() { return program_path_; }

std::string PosixProcessEnvironment::working_folder() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE only means the buffer is too small; on other errors the caller gets an empty string.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::string PosixProcessEnvironment::computer_name() {
  char name[256] = {};
  // The last byte is held back, so even a name cut at 255 bytes ends in the NUL set above.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

Result<void> PosixProcessEnvironment::set_working_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) return failure(errno_text(errno));
  return success();
}

std::string PosixProcessEnvironment::local_app_data() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A variable that is set but empty counts as unset.
  if (xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share";
  return ".";
}

}  // namespace zelvo::shell::posix
