// The Windows hand-over's reader, without Windows types: what the first instance takes from one
// WM_COPYDATA message (its dwData, cbData and lpData).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/single_instance.h"

namespace zelvo::shell {

// The payload of a message tagged kInstanceMessageTag and at most kMaxInstancePayloadSize long; none
// for another tag, a larger size, or a size without data.
inline std::optional<std::string> copy_data_payload(std::uintptr_t tag, std::uint64_t size, const void* data) {
  if (tag != kInstanceMessageTag || size > kMaxInstancePayloadSize) return std::nullopt;
  if (size == 0) return std::string();
  if (data == nullptr) return std::nullopt;
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace zelvo::shell
