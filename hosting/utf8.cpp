/*
 * Walks text one UTF-8 sequence at a time to validate it, repair it or cut it to a byte limit.
 * utf8_sequence_length does all the byte checks; its callers differ in what they do when it
 * returns 0: pass that on, stop, substitute U+FFFD, or count one byte and go on. The index must
 * lie inside the text, since the lead byte is read without a bounds check.
 */
#include "hosting/utf8.h"

#include <algorithm>

#include <cstddef>

namespace zelvo::hosting {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or 0 with `invalid_length` set to the
// length of its maximal invalid subpart (at least 1).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i, std::size_t& invalid_length) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    // A continuation byte, 0xC0, 0xC1 or anything above 0xF4 cannot start a sequence.
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char low = k == 1 ? second_low : 0x80;
    const unsigned char high = k == 1 ? second_high : 0xBF;
    if (byte(i + k) < low || byte(i + k) > high) return 0;
    // Counts the bytes that fitted before a failure: E2 82 41 fails at 41 with 2, so
    // replace_invalid_utf8 writes one U+FFFD and resumes at 'A'.
    invalid_length = k + 1;
  }
  return length;
}

}  // namespace

std::size_t utf8_sequence_length_at(std::string_view text, std::size_t i) {
  std::size_t invalid_length = 0;
  return utf8_sequence_length(text, i, invalid_length);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t invalid_length = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i, invalid_length);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t invalid_length = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i, invalid_length);
    if (length == 0) {
      out.append(kReplacementCharacter);
      i += invalid_length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (max_bytes < kEllipsis.size()) return {};
  // The ellipsis counts toward the limit: "abcdef" with max_bytes 5 leaves room for 2 bytes and
  // gives "ab…", 5 bytes in all.
  const std::size_t room = max_bytes - kEllipsis.size();
  std::size_t end = 0;
  while (end < text.size()) {
    // A byte that starts no character counts alone: nothing after the cut is split either way.
    const std::size_t length = std::max<std::size_t>(utf8_sequence_length_at(text, end), 1);
    if (end + length > room) break;
    end += length;
  }
  return std::string(text.substr(0, end)).append(kEllipsis);
}

}  // namespace zelvo::hosting
