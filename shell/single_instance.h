// One instance per user: a second launch hands its message to the first and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zelvo::shell {

// The tag every hand-over carries (a WM_COPYDATA dwData on Windows, the frame's first word elsewhere).
inline constexpr std::uint32_t kInstanceMessageTag = 1542;
// Hand-overs larger than this are refused unread.
inline constexpr std::uint32_t kMaxInstancePayloadSize = 1 << 20;

class SingleInstanceGuard {
 public:
  enum class Role {
    First,       // the name is ours: later hand-overs arrive through the callback
    HandedOver,  // the running instance took the payload: this process exits with 0
    RunAnyway,   // the name is taken but nobody answered in time: run as an ordinary instance
  };
  // Called on the main thread, from the backend's event loop, with one hand-over's payload bytes.
  using HandOver = std::function<void(std::string payload)>;

  virtual ~SingleInstanceGuard() = default;
  // Takes the per-user name, or hands `payload` to the instance that holds it. Called once, on the
  // main thread, before the event loop runs.
  virtual Role acquire(std::string_view payload, HandOver on_hand_over) = 0;
};

}  // namespace zelvo::shell
