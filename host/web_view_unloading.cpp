#include "host/web_view_unloading.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zelvo::host {

std::optional<std::optional<std::chrono::milliseconds>> parse_test_unload_delay(std::string_view text) {
  if (text == "off") return std::optional<std::chrono::milliseconds>();
  constexpr long long kLongest = 24LL * 60 * 60 * 1000;
  if (text.empty() || text.size() > 9) return std::nullopt;
  long long ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  if (ms > kLongest) return std::nullopt;
  return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
}

shell::WebViewUnloading web_view_unloading(const char* test_delay_ms) {
  shell::WebViewUnloading unloading{kDefaultUnloadAfterHiding,
                                    std::min(kDefaultUnloadAfterHiding, kQuietStartWebViewBound)};
  if (!test_delay_ms) return unloading;
  const auto parsed = parse_test_unload_delay(test_delay_ms);
  if (!parsed) {
    std::fprintf(stderr, "zelvo-vpn: ZELVO_TRAY_UNLOAD_DELAY_MS is not milliseconds or \"off\"; the defaults hold\n");
    return unloading;
  }
  return {*parsed, *parsed};
}

shell::WebViewUnloading with_user_setting(const shell::WebViewUnloading& run, bool test_override, bool enabled,
                                          std::optional<std::chrono::minutes> delay) {
  if (!enabled) return {};
  if (test_override || !delay) return run;
  const std::chrono::milliseconds after_hiding = *delay;
  return {after_hiding, std::min(after_hiding, kQuietStartWebViewBound)};
}

}  // namespace zelvo::host
