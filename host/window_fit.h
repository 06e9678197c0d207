// The main window's first size and minimum, made to fit the monitor it opens on: a declared size
// larger than the work area (a small screen, or 2x scaling on a laptop) would open with its bottom,
// and the page's main button, below the screen's edge.
#pragma once

#include "shell/desktop_shell.h"

namespace zelvo::host {

// Inner sizes, in the same logical pixels as the room.
struct WindowSizes {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// The smallest inner size the window is ever given, whatever a broken monitor report says.
inline constexpr int kSmallestWindowSide = 200;

// `wanted` with each side at most the work area less the system's frame; the minimum never above
// the size. A room without a work area leaves `wanted` as it is.
WindowSizes fit_window_to_room(const WindowSizes& wanted, const shell::WindowRoom& room);

// The declaration with its sizes fitted to the room, when the shell reports one.
shell::WindowDeclaration fitted_declaration(shell::WindowDeclaration declaration,
                                            const std::optional<shell::WindowRoom>& room);

}  // namespace zelvo::host
