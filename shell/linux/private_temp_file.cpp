/*
 * Writes a small file into the user's private temporary folder, unlinking and creating it through
 * the folder's descriptor so that both steps act on the same directory even if its path changes
 * meanwhile.
 */
#include "shell/linux/private_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"
#include "shell/linux/update_temp_folder.h"

namespace zelvo::shell::posix {

Result<std::string> write_private_temp_file(const std::string& name, std::string_view bytes) {
  auto opened = open_private_temp_folder();
  if (!opened) return failure(opened.error());
  const OwnedFd folder_fd = std::move(opened->fd);
  const std::string& folder = opened->path;
  const std::string path = folder + "/" + name;

  // As for the installer: a planted link is removed, never followed, and O_EXCL refuses a new one.
  if (::unlinkat(folder_fd.get(), name.c_str(), 0) != 0 && errno != ENOENT)
    return failure(path + ": " + errno_text(errno));
  const OwnedFd file(
      ::openat(folder_fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return failure(path + ": " + errno_text(errno));
  // The umask can take bits away from the mode given to openat; fchmod sets exactly 0600.
  if (::fchmod(file.get(), 0600) != 0 || !write_all(file.get(), bytes)) {
    // Kept before the clean-up, since unlinkat may overwrite errno and the message must name the
    // first failure.
    const int error = errno;
    ::unlinkat(folder_fd.get(), name.c_str(), 0);
    return failure(path + ": " + errno_text(error));
  }
  return path;
}

}  // namespace zelvo::shell::posix
