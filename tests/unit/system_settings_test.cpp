#include "host/system_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_shell.h"

namespace {

using zelvo::host::SystemSettings;
using zelvo::testing::FakeAutostart;

TEST(SystemSettingsTest, WithoutARegisteredFlagReadsTrueAndWritesNothing) {
  FakeAutostart autostart;
  SystemSettings settings(nullptr, autostart, [] { return std::string("/p"); });
  settings.set_minimize_to_tray(false);
  EXPECT_TRUE(settings.get_minimize_to_tray());
}

TEST(SystemSettingsTest, TurningAutostartOnWritesTheCurrentPathEachTime) {
  FakeAutostart autostart;
  std::string path = "/old/place/zelvo-vpn";
  SystemSettings settings(std::make_shared<std::atomic<bool>>(true), autostart, [&] { return path; });
  EXPECT_EQ(settings.set_autostart(true), std::nullopt);
  path = "/new/place/zelvo-vpn";
  EXPECT_EQ(settings.set_autostart(true), std::nullopt);
  EXPECT_EQ(autostart.entry, "/new/place/zelvo-vpn");
  EXPECT_TRUE(settings.get_autostart());
  // Off never fails, even twice.
  EXPECT_EQ(settings.set_autostart(false), std::nullopt);
  EXPECT_EQ(settings.set_autostart(false), std::nullopt);
  EXPECT_FALSE(settings.get_autostart());
}

TEST(SystemSettingsTest, AnUnknownProgramPathAnswersTheSystemTextAlone) {
  FakeAutostart autostart;
  SystemSettings settings(nullptr, autostart,
                          []() -> std::string { throw std::runtime_error("No such file or directory"); });
  EXPECT_EQ(settings.set_autostart(true), "No such file or directory");
  EXPECT_FALSE(autostart.entry.has_value());
}

}  // namespace
