// Per-run random values: the key every bridge call carries, and the policy nonces.
#pragma once

#include <cstdint>
#include <string>

#include "shell/process_environment.h"

namespace zelvo::host {

// 256 bits as 64 lower-case hex digits.
Result<std::string> make_run_key(shell::RandomSource& random);

// A fresh random 64-bit number. A random source that fails here ends the process: a predictable
// policy nonce would be worse than no page.
std::uint64_t random_u64(shell::RandomSource& random);

}  // namespace zelvo::host
