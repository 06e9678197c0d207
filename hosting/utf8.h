// UTF-8 checks for text that arrives as raw bytes (request paths, the instance hand-over).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::hosting {

bool is_valid_utf8(std::string_view text);
// Length of the well-formed UTF-8 sequence that starts at byte `i` of `text`, or 0 when none does.
std::size_t utf8_sequence_length_at(std::string_view text, std::size_t i);
// Each maximal invalid subsequence becomes one U+FFFD.
std::string replace_invalid_utf8(std::string_view text);
// `text` when it has at most `max_bytes` bytes; else its longest start of whole characters that fits
// with "…" after it.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace zelvo::hosting
