#include "host/update/base64_decode.h"

#include <sodium.h>

namespace zelvo::host::update {

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // libsodium refuses other characters, missing or misplaced padding and set spare bits; the end it
  // reports must be the text's own end (nothing after the padding).
  if (text.size() % 4 != 0) return std::nullopt;
  // An empty text is no bytes; libsodium must not be handed the empty buffer's null pointers.
  if (text.empty()) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace zelvo::host::update
