/*
 * Builds an instance frame and reads its header back, using shifts so that the byte order does not
 * depend on the machine.
 */
#include "shell/linux/instance_frame.h"

namespace zelvo::shell::posix {
namespace {

void append_u32_le(std::string& out, std::uint32_t value) {
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t read_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  // Without the unsigned cast, a byte such as 0x80 could sign-extend and overwrite the higher
  // bits.
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
  return value;
}

}  // namespace

std::string encode_instance_frame(std::uint32_t tag, std::string_view payload) {
  std::string frame;
  frame.reserve(kInstanceFrameHeaderSize + payload.size());
  append_u32_le(frame, tag);
  append_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

InstanceFrameHeader decode_instance_frame_header(std::string_view bytes) {
  return {read_u32_le(bytes.substr(0, 4)), read_u32_le(bytes.substr(4, 4))};
}

}  // namespace zelvo::shell::posix
