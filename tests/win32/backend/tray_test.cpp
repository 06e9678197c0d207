// The notification-area icon's balloon under Wine: the call is accepted and a click on the balloon
// reaches its handler once. Wine's null display driver has no notification area: there the suite
// skips, and scripts/test-windows.sh runs it again on the x11 driver.
#include <gtest/gtest.h>
#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include "hosting/embedded_assets.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_tray.h"

namespace {

using zelvo::win32::Win32Tray;

void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The tooltip field holds 127 UTF-16 units: a cut there keeps a surrogate pair whole.
TEST(Win32TrayText, ACutNeverSplitsASurrogatePair) {
  using zelvo::win32::wide_prefix;
  const std::wstring emoji = L"\U0001F600";  // two units
  const std::wstring text = std::wstring(126, L'a') + emoji + L"b";
  EXPECT_EQ(wide_prefix(text, 127), std::wstring(126, L'a'));
  EXPECT_EQ(wide_prefix(text, 128), std::wstring(126, L'a') + emoji);
  EXPECT_EQ(wide_prefix(text, 500), text);
  EXPECT_EQ(wide_prefix(L"x", 0), L"");
}

TEST(Win32TrayTest, BalloonIsShownAndItsClickRunsTheHandlerOnce) {
  auto tray = Win32Tray::add({
      .id = "zelvo-vpn",
      .tooltip = "Zelvo VPN",
      .items = {{"show", "Открыть Zelvo VPN"}, {"quit", "Выйти"}},
      .icon_rgba_32 = zelvo::hosting::default_window_icon_rgba(),
      .on_menu_item = {},
      .on_pointer = {},
      .on_activate = {},
  });
  if (!tray) GTEST_SKIP() << "no notification area here: " << tray.error();

  // The page's state: a new tooltip and a copy item above the two others.
  (*tray)->update("Zelvo VPN — активна, осталось 12 дней",
                  {{"copy_link", "Копировать ссылку подписки"}, {"show", "Открыть Zelvo VPN"}, {"quit", "Выйти"}});

  int clicks = 0;
  const auto shown =
      (*tray)->show_balloon("Zelvo VPN", "Подписка закончится через 3 дня (18.12.2026).", [&clicks] { ++clicks; });
  ASSERT_TRUE(shown.ok()) << shown.error();
  // What the shell sends when the user clicks the balloon (the icon's callback, classic form).
  PostMessageW((*tray)->window(), zelvo::win32::kTrayIconMessage, zelvo::win32::kTrayIconId, NIN_BALLOONUSERCLICK);
  pump_messages();
  EXPECT_EQ(clicks, 1);
  // A second click event (or a timeout) after the first does nothing more.
  PostMessageW((*tray)->window(), zelvo::win32::kTrayIconMessage, zelvo::win32::kTrayIconId, NIN_BALLOONUSERCLICK);
  pump_messages();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
