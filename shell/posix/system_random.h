// The system's random source (getrandom): the per-run bridge key and the policy nonces.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelvo::shell::posix {

// Fills `bytes` from the system's random source. Throws std::system_error when it fails.
void fill_random(std::span<unsigned char> bytes);

// 256 bits as 64 lower-case hex digits: the key every bridge call carries.
std::string make_run_key();

// A fresh random 64-bit number.
std::uint64_t random_u64();

}  // namespace zelvo::shell::posix
