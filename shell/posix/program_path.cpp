#include "shell/posix/program_path.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace zelvo::shell::posix {

std::string running_program_path() {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) throw std::runtime_error(std::strerror(errno));
    // readlink truncates silently: a full buffer may be a cut path, so try again with more room.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zelvo::shell::posix
