// The StatusNotifierItem's Activate and SecondaryActivate calls (a panel's left or middle click on
// the icon). The indicator library answers them with UnknownMethod, so panels that open an
// application on a click would never show the window: they are taken off the session bus before
// the library sees them, answered, and handed to the shell's main thread.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "shell/gtk/gobject_ptr.h"

namespace zelvo::shell::gtk {

class TrayActivation {
 public:
  // `on_activate` runs on the main thread once per call. Nothing is taken without a session bus.
  explicit TrayActivation(std::function<void()> on_activate);
  ~TrayActivation();
  TrayActivation(const TrayActivation&) = delete;
  TrayActivation& operator=(const TrayActivation&) = delete;

  // Shared with the bus's worker thread, which may still hold it after this object is gone.
  struct Target;

 private:
  GObjectPtr<GDBusConnection> bus_;
  guint filter_ = 0;
  std::shared_ptr<Target> target_;
};

}  // namespace zelvo::shell::gtk
