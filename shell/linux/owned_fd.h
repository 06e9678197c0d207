// A file descriptor closed when its owner goes, unless released first.
#pragma once

#include <unistd.h>

#include "shell/owned_handle.h"

namespace zelvo::shell::posix {

struct FdRelease {
  using Handle = int;
  static constexpr int empty() { return -1; }
  static void release(int fd) { ::close(fd); }
};

using OwnedFd = OwnedHandle<FdRelease>;

// Closes the descriptor now, for a caller whose last chance to see a write fail is the close: 0, or
// -1 with errno set. Nothing held is 0.
inline int close_reporting(OwnedFd& fd) { return fd ? ::close(fd.release()) : 0; }

}  // namespace zelvo::shell::posix
