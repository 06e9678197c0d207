// ASCII-only text helpers for protocol texts (header names, markup signatures).
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvo::hosting {

// The value of one hexadecimal digit (either case), or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four hexadecimal digits at the start of `text` (a JSON "\uXXXX" escape's code
// unit), or -1 when there are fewer than four or one is not a digit.
constexpr long hex_code_unit(std::string_view text) {
  if (text.size() < 4) return -1;
  long unit = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` begins with `prefix`, ASCII letters compared without case.
constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

}  // namespace zelvo::hosting
