/*
 * Blocks the caller in a nested GTK loop until the error dialog is dismissed; without a display
 * the text goes to standard error.
 */
#include "shell/gtk/gtk_message_box.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace zelvo::shell::gtk {

void GtkErrorBox::show_error(const std::string& text) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // The dialog leaves the screen only once GTK's queued events are handled, and the caller may not
  // return to a main loop.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace zelvo::shell::gtk
