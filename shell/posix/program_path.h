// The running program's own file.
#pragma once

#include <string>

namespace zelvo::shell::posix {

// The full path of the running program (/proc/self/exe); throws std::runtime_error whose what()
// is the system's error text.
std::string running_program_path();

}  // namespace zelvo::shell::posix
