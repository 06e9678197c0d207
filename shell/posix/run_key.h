// The per-run key that every bridge call carries.
#pragma once

#include <string>

namespace zelvo::shell::posix {

// 256 bits from the system's random source (getrandom), as 64 lower-case hex digits.
// Throws std::system_error when the source fails.
std::string make_run_key();

}  // namespace zelvo::shell::posix
