// How long the launcher keeps its web view while the window sits hidden in the tray: most users
// close the window once and leave the launcher there for days, and the view is most of its memory.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "shell/desktop_shell.h"

namespace zelvo::host {

// Hidden this long, the window lets its web view go.
inline constexpr std::chrono::milliseconds kDefaultUnloadAfterHiding = std::chrono::minutes(5);
// A quiet start loads the page hidden to refresh the subscription and hand over the tray's state,
// then lets it go after at most this long.
inline constexpr std::chrono::milliseconds kQuietStartWebViewBound = std::chrono::seconds(60);

// The delays for a run. `test_delay_ms` is test builds' ZELVO_TRAY_UNLOAD_DELAY_MS (null elsewhere):
// milliseconds for both delays, or "off" to keep the view; any other text keeps the defaults.
shell::WebViewUnloading web_view_unloading(const char* test_delay_ms);

// The user's setting ("Free memory while in the tray", with its delay) over the run's delays: off
// keeps the view; on, its delay (when given) replaces the default after hiding, and a quiet start
// still lets go within kQuietStartWebViewBound. A test build's override (`test_override`) keeps
// its delays; the setting can still turn unloading off.
shell::WebViewUnloading with_user_setting(const shell::WebViewUnloading& run, bool test_override, bool enabled,
                                          std::optional<std::chrono::minutes> delay);

// The longest delay the setting offers.
inline constexpr std::chrono::minutes kLongestUserUnloadDelay = std::chrono::hours(24);

// The test override as it is read, or nothing: "off", digits (at most a day), else nothing.
std::optional<std::optional<std::chrono::milliseconds>> parse_test_unload_delay(std::string_view text);

}  // namespace zelvo::host
