#include "shell/win32/win32_hidden_unload_timer.h"

#include <algorithm>

namespace zelvo::win32 {
namespace {

// How soon a view still loading for the first time is asked again.
constexpr std::chrono::milliseconds kRetryWhileLoading = std::chrono::seconds(1);

}  // namespace

void HiddenUnloadTimer::set_delays(shell::WebViewUnloading delays) {
  delays_ = delays;
  cancel();
  if (IsWindowVisible(window_)) return;
  const auto delay = ever_shown_ ? delays_.after_hiding : delays_.after_hidden_start;
  if (delay) arm(*delay);
}

void HiddenUnloadTimer::hidden() {
  if (delays_.after_hiding) arm(*delays_.after_hiding);
}

void HiddenUnloadTimer::shown() {
  ever_shown_ = true;
  cancel();
}

bool HiddenUnloadTimer::due() {
  cancel();  // a window timer repeats until killed
  // A show in between cancels the timer; this guards a window made visible without WM_SHOWWINDOW.
  return !IsWindowVisible(window_);
}

void HiddenUnloadTimer::not_yet() { arm(kRetryWhileLoading); }

void HiddenUnloadTimer::arm(std::chrono::milliseconds delay) {
  // SetTimer takes at most USER_TIMER_MAXIMUM ms (about 24 days); a longer delay waits that long.
  const auto clamped =
      std::clamp<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  // The same id replaces a pending timer.
  armed_ = SetTimer(window_, timer_id_, static_cast<UINT>(clamped), nullptr) != 0;
}

void HiddenUnloadTimer::cancel() {
  if (armed_ && window_) KillTimer(window_, timer_id_);
  armed_ = false;
}

}  // namespace zelvo::win32
