#include "host/instance_message.h"

#include <filesystem>
#include <exception>
#include <system_error>
#include <utility>

namespace zelvo::host {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or 0 with `invalid_length` set to the
// length of its maximal invalid subpart (at least 1).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i, std::size_t& invalid_length) {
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
    if (lead == 0xE0) second_low = 0xA0;  // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char low = k == 1 ? second_low : 0x80;
    const unsigned char high = k == 1 ? second_high : 0xBF;
    if (byte(i + k) < low || byte(i + k) > high) return 0;
    invalid_length = k + 1;
  }
  return length;
}

std::vector<std::string> split_at_every_bar(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    parts.emplace_back(text.substr(start, bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

void append_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t read_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
  return value;
}

}  // namespace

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

InstanceMessage current_instance_message(int argc, const char* const* argv) {
  InstanceMessage message;
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (!error) {
    try {
      // The bytes unchanged on POSIX; converted from UTF-16 where the system keeps that (throws
      // on text that is not valid Unicode).
      const std::u8string bytes = cwd.u8string();
      std::string text(bytes.begin(), bytes.end());
      if (is_valid_utf8(text)) message.cwd = std::move(text);
    } catch (const std::exception&) {
      // Not valid Unicode: the folder stays empty.
    }
  }
  for (int i = 0; i < argc; ++i) message.args.emplace_back(argv[i]);
  return message;
}

std::string encode_instance_payload(const InstanceMessage& message) {
  std::string payload = message.cwd;
  payload.push_back('|');
  for (std::size_t i = 0; i < message.args.size(); ++i) {
    if (i > 0) payload.push_back('|');
    payload.append(message.args[i]);
  }
  return payload;
}

InstanceMessage decode_instance_payload(std::string_view payload) {
  const std::string text = replace_invalid_utf8(payload);
  InstanceMessage message;
  const std::size_t bar = text.find('|');
  message.cwd = text.substr(0, bar);
  if (bar != std::string::npos) message.args = split_at_every_bar(std::string_view(text).substr(bar + 1));
  return message;
}

std::string encode_instance_frame(const InstanceMessage& message) {
  const std::string payload = encode_instance_payload(message);
  std::string frame;
  frame.reserve(kInstanceFrameHeaderSize + payload.size());
  append_u32_le(frame, kInstanceMessageTag);
  append_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

InstanceFrameHeader decode_instance_frame_header(std::string_view bytes) {
  return {read_u32_le(bytes.substr(0, 4)), read_u32_le(bytes.substr(4, 4))};
}

}  // namespace zelvo::host
