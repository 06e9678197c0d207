/*
 * Checks the settings object with a fake autostart store, an optional shared tray flag and a
 * callback that supplies the program's path or an error.
 */
#include "host/system_settings.h"

#include <gtest/gtest.h>

#include "result_text.h"

#include <stdexcept>

#include "fake_shell.h"

namespace {

using zelvo::host::SystemSettings;
using zelvo::testing::FakeAutostart;

TEST(SystemSettingsTest, WithoutARegisteredFlagReadsTrueAndWritesNothing) {
  FakeAutostart autostart;
  // With a null flag the written false has nowhere to go, so the getter below still answers true.
  SystemSettings settings(nullptr, autostart, [] { return zelvo::Result<std::string>("/p"); });
  settings.set_minimize_to_tray(false);
  EXPECT_TRUE(settings.get_minimize_to_tray());
}

TEST(SystemSettingsTest, TurningAutostartOnWritesTheCurrentPathEachTime) {
  FakeAutostart autostart;
  std::string path = "/old/place/zelvo-vpn";
  SystemSettings settings(std::make_shared<std::atomic<bool>>(true), autostart,
                          [&] { return zelvo::Result<std::string>(path); });
  EXPECT_EQ(zelvo::testing::error_of(settings.set_autostart(true)), std::nullopt);
  // The callback reads this variable by reference, so the new entry proves that set_autostart asks
  // for the path on each call and does not reuse the first answer.
  path = "/new/place/zelvo-vpn";
  EXPECT_EQ(zelvo::testing::error_of(settings.set_autostart(true)), std::nullopt);
  EXPECT_EQ(autostart.entry, "/new/place/zelvo-vpn");
  EXPECT_TRUE(settings.get_autostart());
  // Off never fails, even twice.
  EXPECT_EQ(zelvo::testing::error_of(settings.set_autostart(false)), std::nullopt);
  EXPECT_EQ(zelvo::testing::error_of(settings.set_autostart(false)), std::nullopt);
  EXPECT_FALSE(settings.get_autostart());
}

TEST(SystemSettingsTest, AnUnknownProgramPathAnswersTheSystemTextAlone) {
  FakeAutostart autostart;
  SystemSettings settings(nullptr, autostart,
                          []() -> zelvo::Result<std::string> { return zelvo::failure("No such file or directory"); });
  // The callback's text comes back with no prefix, and the failure must come before anything is
  // written to the store.
  EXPECT_EQ(zelvo::testing::error_of(settings.set_autostart(true)), "No such file or directory");
  EXPECT_FALSE(autostart.entry.has_value());
}

}  // namespace
