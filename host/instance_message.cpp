#include "host/instance_message.h"

#include <filesystem>
#include <exception>
#include <system_error>
#include <utility>

#include "hosting/utf8.h"

namespace zelvo::host {

namespace {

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
      if (hosting::is_valid_utf8(text)) message.cwd = std::move(text);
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
  const std::string text = hosting::replace_invalid_utf8(payload);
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
