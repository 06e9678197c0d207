// Input on a file descriptor, delivered on the GLib main loop.
#pragma once

#include <functional>

namespace zelvo::shell::gtk {

// Calls `on_ready` on the main thread whenever `fd` has input or was hung up, until it returns false.
void watch_fd_on_main_loop(int fd, std::function<bool()> on_ready);

}  // namespace zelvo::shell::gtk
