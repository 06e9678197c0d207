// Input on a file descriptor, delivered on the GLib main loop.
#pragma once

#include <functional>

namespace zelvo::shell::gtk {

// Calls `on_readable` on the main thread whenever `fd` has input, for the life of the process.
void watch_fd_on_main_loop(int fd, std::function<void()> on_readable);

}  // namespace zelvo::shell::gtk
