#include "shell/linux/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {

Result<void> make_private_folder(const std::string& path) {
  if (path.empty()) return failure("no folder given");
  // Each missing step is made 0700 itself, so no moment exists in which it is open to others.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string step = path.substr(0, slash);
    if (!step.empty() && ::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
      return failure(step + ": " + errno_text(errno));
    if (slash == std::string::npos) break;
  }
  bool link = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    // A link the user put there: its target is used as it is, if it is the user's.
    link = true;
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  const OwnedFd folder(fd);
  if (folder.get() < 0) return failure(path + ": " + errno_text(errno));
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) return failure(path + ": " + errno_text(errno));
  if (status.st_uid != ::geteuid())
    return failure(path + " belongs to another user (uid " + std::to_string(status.st_uid) + ")");
  if (!link && (status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)
    return failure(path + ": " + errno_text(errno));
  return success();
}

}  // namespace zelvo::shell::posix
