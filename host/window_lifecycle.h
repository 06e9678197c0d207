// The main window's life after creation: bring it forward, and hide instead of closing.
#pragma once

#include <atomic>

#include "shell/shell.h"

namespace zelvo::host {

// Finds the window "main" and unminimizes, shows and presents it; does nothing without one.
void show_main_window(shell::WindowLookup& windows);

// Called on each close request of the window "main". Returns true to veto the close: the flag is
// on, and the window is hidden instead. False lets the window close (the loop then ends with 0).
bool handle_close_request(const std::atomic<bool>& minimize_to_tray, shell::WindowLookup& windows);

}  // namespace zelvo::host
