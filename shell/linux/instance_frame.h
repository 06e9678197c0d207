// The bytes a second launch sends over the instance socket: tag, payload length, payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo::shell::posix {

// Frame: tag (u32 little-endian), payload length in bytes (u32 little-endian), payload; no NUL.
inline constexpr std::size_t kInstanceFrameHeaderSize = 8;

std::string encode_instance_frame(std::uint32_t tag, std::string_view payload);

struct InstanceFrameHeader {
  std::uint32_t tag = 0;
  std::uint32_t payload_size = 0;
};
// `bytes` must hold at least kInstanceFrameHeaderSize bytes.
InstanceFrameHeader decode_instance_frame_header(std::string_view bytes);

}  // namespace zelvo::shell::posix
