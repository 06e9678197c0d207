// The tray icon's menu and pointer handling, as data and plain functions the shell calls.
#pragma once

#include <array>
#include <string_view>

#include "shell/shell.h"

namespace zelvo::host {

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
};

// In menu order; plain items, always enabled, no shortcuts.
inline constexpr std::array<TrayMenuItem, 2> kTrayMenuItems{{
    {"show", "Открыть Zelvo VPN"},
    {"quit", "Выйти"},
}};
inline constexpr std::string_view kTrayTooltip = "Zelvo VPN";

enum class TrayPointerKind { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButton { None, Left, Right, Middle };
enum class TrayButtonState { Up, Down };

struct TrayPointerEvent {
  TrayPointerKind kind = TrayPointerKind::Move;
  TrayButton button = TrayButton::None;
  TrayButtonState state = TrayButtonState::Up;
};

// "show" brings the window forward; "quit" ends the loop with 0 (no question, no close handling).
void handle_tray_menu_item(std::string_view item_id, shell::WindowLookup& windows, shell::EventLoop& loop);

// A left click (not a double click) on release brings the window forward; all else is ignored.
void handle_tray_pointer_event(const TrayPointerEvent& event, shell::WindowLookup& windows);

}  // namespace zelvo::host
