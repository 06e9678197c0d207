/*
 * Draws bytes from getrandom and shapes them into a hex key or a 64-bit number. Both go through
 * fill_random, so a failing source reaches the caller as an exception instead of a partly filled
 * value.
 */
#include "shell/posix/system_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zelvo::shell::posix {

void fill_random(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // May deliver fewer bytes than asked, so each pass requests only the rest.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::string make_run_key() {
  std::array<unsigned char, 32> bytes{};
  fill_random(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: 0xA7 becomes "a7".
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 0x0F]);
  }
  return key;
}

std::uint64_t random_u64() {
  std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
  fill_random(bytes);
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace zelvo::shell::posix
