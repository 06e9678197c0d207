// Whether a tray host shows the program's icon: a StatusNotifierWatcher on the session bus with a
// host registered, or (on X11) an XEmbed system tray. Bare X servers and GNOME's default session
// have neither, and a window hidden there could not be brought back.
#pragma once

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"

namespace zelvo::shell::gtk {

class TrayHostWatch {
 public:
  // Starts following the session bus's watcher; GTK must be initialised. Main thread only.
  TrayHostWatch();
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  // The answer at this moment (the XEmbed tray is asked each time; the watcher's state is followed).
  bool present() const;

 private:
  static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer data);
  static void on_watcher_vanished(GDBusConnection* bus, const gchar* name, gpointer data);
  static void on_watcher_signal(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                                const gchar* signal, GVariant* parameters, gpointer data);
  static void on_host_registered_read(GObject* bus, GAsyncResult* result, gpointer data);
  void read_host_registered();

  guint name_watch_ = 0;
  guint signal_subscription_ = 0;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  bool watcher_has_host_ = false;
};

// True when an X11 display has an XEmbed system tray (the owner of "_NET_SYSTEM_TRAY_S<screen>").
bool xembed_tray_present();

}  // namespace zelvo::shell::gtk
