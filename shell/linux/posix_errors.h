// Small helpers every POSIX facility shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::shell::posix {

// The system's description of an errno value.
std::string errno_text(int error);

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. Returns false with errno set.
bool write_all(int fd, std::string_view bytes);

}  // namespace zelvo::shell::posix
