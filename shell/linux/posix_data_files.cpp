/*
 * Keeps small named files in one folder, with errors reported as step, path and system reason. A
 * replacement is written to a temporary file beside the target, flushed, closed and then renamed
 * over it, so a reader opening the name finds either the old contents or the new. The folder is
 * made at the first replace; reading or removing a missing file is not an error.
 */
#include "shell/linux/posix_data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {
namespace {

Failure step_failed(const std::string& step, const std::string& path, int error) {
  return failure(step + " " + path + ": " + errno_text(error));
}

// Makes `folder` and its missing parents; the folders made are this user's only.
Result<void> make_folders(const std::string& folder) {
  // The search starts at 1 to skip the root slash: "/a/b" yields "/a", then "/a/b" when no slash
  // is left. Existing folders pass through EEXIST.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return step_failed("mkdir", part, errno);
    if (slash == std::string::npos) return success();
  }
}

}  // namespace

PosixDataFiles::PosixDataFiles(std::string folder) : folder_(std::move(folder)) {}

Result<std::optional<std::string>> PosixDataFiles::read(const std::string& name, std::size_t max_bytes) {
  const std::string path = folder_ + "/" + name;
  // O_NOFOLLOW makes the open fail if the name itself is a symbolic link.
  const OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return step_failed("open", path, errno);
  }
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return step_failed("read", path, errno);
    if (got == 0) break;
    // Checked before appending, so `contents` never exceeds the limit; exactly `max_bytes` is
    // accepted.
    if (contents.size() + static_cast<std::size_t>(got) > max_bytes)
      return failure(path + " is larger than " + std::to_string(max_bytes) + " bytes", ErrorKind::too_large);
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return std::optional<std::string>(std::move(contents));
}

Result<void> PosixDataFiles::replace(const std::string& name, std::string_view contents) {
  if (auto made = make_folders(folder_); !made) return made;
  const std::string path = folder_ + "/" + name;
  // Staged in the same folder because rename cannot cross file systems.
  std::string staged = path + ".new-XXXXXX";
  OwnedFd fd(::mkostemp(staged.data(), O_CLOEXEC));
  if (!fd) return step_failed("create", staged, errno);
  // The order matters: data must reach the disk before the rename makes it visible, and the close
  // may report a last write error.
  if (!write_all(fd.get(), contents) || ::fsync(fd.get()) != 0 || close_reporting(fd) != 0) {
    // Saved first, since unlink may overwrite errno.
    const int error = errno;
    ::unlink(staged.c_str());
    return step_failed("write", staged, error);
  }
  if (::rename(staged.c_str(), path.c_str()) != 0) {
    const int reported = errno;
    ::unlink(staged.c_str());
    return step_failed("rename", path, reported);
  }
  return success();
}

Result<void> PosixDataFiles::remove(const std::string& name) {
  const std::string path = folder_ + "/" + name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return step_failed("remove", path, errno);
  return success();
}

}  // namespace zelvo::shell::posix
