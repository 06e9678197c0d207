// Strict decoding of standard Base64 (RFC 4648 alphabet, "=" padding required).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zelvo::host::update {

// The decoded bytes, or nothing when `text` is not canonical padded Base64 (other characters,
// whitespace, a length that is not a multiple of four, misplaced padding, non-zero spare bits).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace zelvo::host::update
