#include "shell/gtk/gtk_fd_watch.h"

#include <glib-unix.h>

namespace zelvo::shell::gtk {
namespace {

gboolean on_fd_readable(gint, GIOCondition, gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_fd_on_main_loop(int fd, std::function<void()> on_readable) {
  g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, G_IO_IN, &on_fd_readable, new std::function<void()>(std::move(on_readable)),
                     [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zelvo::shell::gtk
