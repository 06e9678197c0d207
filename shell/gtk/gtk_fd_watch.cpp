/*
 * Turns activity on a file descriptor into calls of a function that the GLib source owns: true
 * keeps the watch, false removes it and deletes the function, while the descriptor stays open.
 */
#include "shell/gtk/gtk_fd_watch.h"

#include <glib-unix.h>

namespace zelvo::shell::gtk {
namespace {

gboolean on_fd_ready(gint, GIOCondition, gpointer data) {
  return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

void watch_fd_on_main_loop(int fd, std::function<bool()> on_ready) {
  g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_fd_ready,
                     new std::function<bool()>(std::move(on_ready)),
                     [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

}  // namespace zelvo::shell::gtk
