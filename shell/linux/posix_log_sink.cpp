#include "shell/linux/posix_log_sink.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"
#include "shell/linux/private_folder.h"

namespace zelvo::shell::posix {

void PosixLogSink::append(const std::string& file_path, std::string_view entry) {
  // The log names the user's activity: folder and file are the user's alone. A failure here is
  // silent; the open below then fails in turn, or still finds the folder.
  const std::string folder = std::filesystem::path(file_path).parent_path().string();
  if (!folder.empty()) (void)make_private_folder(folder);
  const OwnedFd file(::open(file_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return;
  // A log left readable by an earlier version is narrowed as well.
  struct stat status {};
  if (::fstat(file.get(), &status) == 0 && (status.st_mode & 077) != 0) (void)::fchmod(file.get(), 0600);
  // One write per entry, so entries from two processes land whole at the end of the file.
  (void)write_all(file.get(), entry);
}

}  // namespace zelvo::shell::posix
