/*
 * Checks how long a hidden web view waits before it is unloaded. web_view_unloading turns an
 * optional override text into two optional delays, one after hiding and one after a hidden start,
 * where an empty optional means no unloading. with_user_setting then lays the user's choice over
 * that result.
 */
#include "host/web_view_unloading.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using zelvo::host::web_view_unloading;

TEST(WebViewUnloadingTest, DefaultsUnloadAfterFiveMinutesHiddenAndAQuietStartWithinAMinute) {
  const auto unloading = web_view_unloading(nullptr);
  EXPECT_EQ(unloading.after_hiding, std::optional(std::chrono::milliseconds(5min)));
  EXPECT_EQ(unloading.after_hidden_start, std::optional(std::chrono::milliseconds(60s)));
}

TEST(WebViewUnloadingTest, TheTestOverrideSetsBothDelaysOrTurnsUnloadingOff) {
  struct Case {
    const char* text;
    std::optional<std::chrono::milliseconds> expected;
  };
  // The accepted range includes both ends: 0 is a real delay of no wait, unlike "off", and
  // 86400000 ms is exactly 24 hours.
  const Case cases[] = {
      {"1500", 1500ms},
      {"0", 0ms},
      {"86400000", 24h},
      {"off", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto unloading = web_view_unloading(c.text);
    EXPECT_EQ(unloading.after_hiding, c.expected) << c.text;
    EXPECT_EQ(unloading.after_hidden_start, c.expected) << c.text;
  }
}

TEST(WebViewUnloadingTest, AnOverrideThatIsNotMillisecondsKeepsTheDefaults) {
  // The whole text has to be a number in range, so a sign, a fraction, a trailing space or a unit
  // spoils it. 86400001 is one past the limit and is rejected, not clamped, and "off" counts in
  // lower case only.
  for (const char* text : {"", "-5", "1.5", "15 ", "5min", "86400001", "9999999999", "OFF"}) {
    const auto unloading = web_view_unloading(text);
    EXPECT_EQ(unloading.after_hiding, std::optional(std::chrono::milliseconds(5min))) << text;
    EXPECT_EQ(unloading.after_hidden_start, std::optional(std::chrono::milliseconds(60s))) << text;
  }
}

}  // namespace

namespace {

TEST(WebViewUnloadingTest, TheUsersSettingTurnsUnloadingOffOrSetsTheDelayButNotOverATestOverride) {
  using zelvo::host::with_user_setting;
  const zelvo::shell::WebViewUnloading run = web_view_unloading(nullptr);
  const zelvo::shell::WebViewUnloading test_run = web_view_unloading("1500");
  struct Case {
    const char* what;
    zelvo::shell::WebViewUnloading got;
    std::optional<std::chrono::milliseconds> after_hiding, after_hidden_start;
  };
  // A delay of 30 min replaces only after_hiding, and the hidden start stays at 60 s; at 1 min the
  // two are equal. With a test override the user's 30 min is ignored and 1500 ms stays, but
  // switching unloading off wins even then.
  const Case cases[] = {
      {"off", with_user_setting(run, false, false, 10min), std::nullopt, std::nullopt},
      {"on, no delay", with_user_setting(run, false, true, std::nullopt), 5min, 60s},
      {"on, 30 min", with_user_setting(run, false, true, 30min), 30min, 60s},
      {"on, 1 min", with_user_setting(run, false, true, 1min), 1min, 1min},
      {"test override, on", with_user_setting(test_run, true, true, 30min), 1500ms, 1500ms},
      {"test override, off", with_user_setting(test_run, true, false, 30min), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.after_hiding, c.after_hiding) << c.what;
    EXPECT_EQ(c.got.after_hidden_start, c.after_hidden_start) << c.what;
  }
}

}  // namespace
