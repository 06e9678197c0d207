// The tray icon's menu and pointer handling, as data and plain functions the shell calls.
#pragma once

#include <array>
#include <string_view>

#include "shell/desktop_shell.h"

namespace zelvo::host {

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
};

// In menu order; plain items, always enabled, no shortcuts.
inline constexpr std::array<TrayMenuItem, 2> kTrayMenuItems{{
    {"show", "Открыть Zelvo VPN"},
    {"quit", "Закрыть Zelvo VPN"},
}};
// The icon's identifier towards the tray host, and its tooltip (the product name).
inline constexpr std::string_view kTrayId = "zelvo-vpn";

// "show" brings the window forward; "quit" ends the loop with 0 (no question, no close handling).
void handle_tray_menu_item(std::string_view item_id, shell::WindowLookup& windows, shell::EventLoop& loop);

// A left click (not a double click) on release brings the window forward; all else is ignored.
void handle_tray_pointer_event(const shell::TrayPointerEvent& event, shell::WindowLookup& windows);

}  // namespace zelvo::host
