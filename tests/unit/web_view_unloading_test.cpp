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
  for (const char* text : {"", "-5", "1.5", "15 ", "5min", "86400001", "9999999999", "OFF"}) {
    const auto unloading = web_view_unloading(text);
    EXPECT_EQ(unloading.after_hiding, std::optional(std::chrono::milliseconds(5min))) << text;
    EXPECT_EQ(unloading.after_hidden_start, std::optional(std::chrono::milliseconds(60s))) << text;
  }
}

}  // namespace
