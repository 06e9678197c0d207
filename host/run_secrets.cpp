/*
 * Turns bytes from the given random source into a hex text key or a 64-bit number. A failed fill
 * comes back as an error from the first and aborts the process in the second.
 */
#include "host/run_secrets.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelvo::host {

Result<std::string> make_run_key(shell::RandomSource& random) {
  std::array<unsigned char, 32> bytes{};
  if (auto filled = random.fill(bytes); !filled) return failure("the run key could not be made: " + filled.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High four bits first, so the byte 0x3A becomes "3a".
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 0x0F]);
  }
  return key;
}

std::uint64_t random_u64(shell::RandomSource& random) {
  std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
  if (auto filled = random.fill(bytes); !filled) {
    std::fprintf(stderr, "zelvo-vpn: the random source failed: %s\n", filled.error().c_str());
    std::abort();
  }
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace zelvo::host
