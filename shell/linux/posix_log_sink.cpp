#include "shell/linux/posix_log_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"
#include "shell/linux/private_folder.h"

namespace zelvo::shell::posix {

namespace {

// The log as a file only this user can read, or why it cannot be had.
Result<int> open_log_file(const std::string& file_path) {
  // The log names the user's activity: folder and file are the user's alone.
  const std::string folder = std::filesystem::path(file_path).parent_path().string();
  if (!folder.empty()) {
    if (auto made = make_private_folder(folder); !made) return failure(made.error());
  }
  // O_NONBLOCK: a FIFO put at the name must not hold the start until someone reads it.
  const int fd = ::open(file_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return failure(file_path + ": " + errno_text(errno));
  OwnedFd file(fd);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return failure(file_path + ": " + errno_text(errno));
  if (!S_ISREG(status.st_mode)) return failure(file_path + " is not a regular file");
  if (status.st_uid != ::geteuid())
    return failure(file_path + " belongs to another user (uid " + std::to_string(status.st_uid) + ")");
  // A log left readable by an earlier version is narrowed as well.
  if ((status.st_mode & 077) != 0) (void)::fchmod(file.get(), 0600);
  return file.release();
}

}  // namespace

void PosixLogSink::append(const std::string& file_path, std::string_view entry) {
  auto opened = open_log_file(file_path);
  if (!opened) {
    // Refused: the entries go to standard error instead, after one line that says why.
    if (!refusal_told_) {
      refusal_told_ = true;
      (void)write_all(STDERR_FILENO, "zelvo-vpn: the log file cannot be used: " + opened.error() +
                                         "; log entries go to standard error\n");
    }
    (void)write_all(STDERR_FILENO, entry);
    return;
  }
  const OwnedFd file(*opened);
  // One write per entry, so entries from two processes land whole at the end of the file.
  (void)write_all(file.get(), entry);
}

}  // namespace zelvo::shell::posix
