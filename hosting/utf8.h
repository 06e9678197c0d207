// UTF-8 checks for text that arrives as raw bytes (request paths, the instance hand-over).
#pragma once

#include <string>
#include <string_view>

namespace zelvo::hosting {

bool is_valid_utf8(std::string_view text);
// Each maximal invalid subsequence becomes one U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace zelvo::hosting
