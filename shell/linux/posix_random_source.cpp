/*
 * Fills the caller's buffer from getrandom, looping because a signal can cut a large request
 * short.
 */
#include "shell/linux/posix_random_source.h"

#include <sys/random.h>

#include <cerrno>

#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {

Result<void> PosixRandomSource::fill(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // With flags 0 the call waits until the kernel's generator is seeded, instead of failing early
    // in boot.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure("getrandom: " + errno_text(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return success();
}

}  // namespace zelvo::shell::posix
