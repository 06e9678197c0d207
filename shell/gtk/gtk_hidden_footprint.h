// The launcher lives hidden in the tray most of its life: its page keeps running there (timers,
// requests), but nothing of it is drawn. Once the main window has gone from the screen, the UI
// process gives the allocator's free memory back to the system; nothing the page can see changes,
// and showing the window again needs nothing back. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace zelvo::shell::gtk {

class HiddenFootprint {
 public:
  // Follows `window` being hidden and shown, for the life of this object.
  explicit HiddenFootprint(GtkWidget* window);
  ~HiddenFootprint();
  HiddenFootprint(const HiddenFootprint&) = delete;
  HiddenFootprint& operator=(const HiddenFootprint&) = delete;

  // After hiding, the memory goes back once this long has passed (one wake-up, no more): what the
  // view and its drawing free as the window leaves the screen is free by then.
  static constexpr guint kReleaseAfterHidingMs = 500;

 private:
  static void on_hide(GtkWidget*, gpointer self);
  static void on_show(GtkWidget*, gpointer self);
  static gboolean on_release_due(gpointer self);
  void cancel_release();

  GtkWidget* window_;
  guint pending_release_ = 0;
};

}  // namespace zelvo::shell::gtk
