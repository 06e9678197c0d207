// Times how long the main window stays hidden and says when its web view should leave memory: after
// the set delay of being hidden, cancelled by any show in between. A minimized window is not hidden
// (it keeps its view). Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/desktop_shell.h"

namespace zelvo::shell::gtk {

class HiddenUnloadTimer {
 public:
  // Follows `window` being hidden and shown for the life of this object. `unload` runs when the
  // window has stayed hidden for the delay; `shown` on every show.
  HiddenUnloadTimer(GtkWidget* window, WebViewUnloading delays, std::function<void()> unload,
                    std::function<void()> shown);
  ~HiddenUnloadTimer();
  HiddenUnloadTimer(const HiddenUnloadTimer&) = delete;
  HiddenUnloadTimer& operator=(const HiddenUnloadTimer&) = delete;

  // The window was made hidden and its view started: the quiet start's bound runs from now.
  void start_hidden();
  // New delays; a window hidden now counts from now.
  void set_delays(WebViewUnloading delays);

 private:
  static void on_hide(GtkWidget*, gpointer self);
  static void on_show(GtkWidget*, gpointer self);
  static gboolean on_due(gpointer self);
  void arm(std::chrono::milliseconds delay);
  void cancel();

  GtkWidget* window_;
  WebViewUnloading delays_;
  std::function<void()> unload_;
  std::function<void()> shown_;
  guint pending_ = 0;
  bool ever_shown_ = false;
};

}  // namespace zelvo::shell::gtk
