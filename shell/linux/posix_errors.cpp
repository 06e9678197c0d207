/*
 * Turns errno values into text and pushes a whole buffer through a descriptor for the other POSIX
 * helpers.
 */
#include "shell/linux/posix_errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvo::shell::posix {

std::string errno_text(int error) { return std::strerror(error); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A zero return sets no errno, yet callers read errno after false.
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace zelvo::shell::posix
