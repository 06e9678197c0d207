// The hand-over a second launch sends to the first instance: its working folder and arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::host {

struct InstanceMessage {
  std::string cwd;                // empty when unreadable or not valid UTF-8
  std::vector<std::string> args;  // all of them, the program path first
};

inline constexpr std::uint32_t kInstanceMessageTag = 1542;
// Frame: tag (u32 little-endian), payload length in bytes (u32 little-endian), payload; no NUL.
inline constexpr std::size_t kInstanceFrameHeaderSize = 8;
inline constexpr std::uint32_t kMaxInstancePayloadSize = 1 << 20;

// This process's working folder and arguments.
InstanceMessage current_instance_message(int argc, const char* const* argv);

// cwd + "|" + args joined by "|"; "|" inside a value is not escaped.
std::string encode_instance_payload(const InstanceMessage& message);
// Invalid UTF-8 becomes U+FFFD; splits at the first "|" into cwd and the rest, the rest at every "|".
InstanceMessage decode_instance_payload(std::string_view payload);

std::string encode_instance_frame(const InstanceMessage& message);

struct InstanceFrameHeader {
  std::uint32_t tag = 0;
  std::uint32_t payload_size = 0;
};
// `bytes` must hold at least kInstanceFrameHeaderSize bytes.
InstanceFrameHeader decode_instance_frame_header(std::string_view bytes);


}  // namespace zelvo::host
