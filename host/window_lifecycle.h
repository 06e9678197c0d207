// The main window's life after creation: bring it forward, and hide instead of closing.
#pragma once

#include <atomic>

#include "shell/shell.h"

namespace zelvo::host {

// Finds the window "main" and unminimizes, shows and presents it; does nothing without one.
void show_main_window(shell::WindowLookup& windows);

// Called on each close request of the window "main". Returns true to veto the close: the flag is
// on, and the window is hidden instead, or minimized when no tray host shows the icon (a hidden
// window could then be reached only by starting the program again). False lets the window close
// (the loop then ends with 0).
bool handle_close_request(const std::atomic<bool>& minimize_to_tray, bool tray_host_present,
                          shell::WindowLookup& windows);

// The window's first appearance. A quiet start (at login) leaves it hidden behind the tray icon,
// or minimized when no tray host shows the icon; otherwise it comes forward.
void show_main_window_at_start(shell::WindowLookup& windows, bool quiet, bool tray_host_present);

// The command-line switch of a quiet start.
inline constexpr const char kQuietStartSwitch[] = "--minimized";

}  // namespace zelvo::host
