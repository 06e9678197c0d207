// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications), the same call libnotify and GIO's GNotification make; a click on
// a notification (its default action) runs that notification's handler.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/result.h"

namespace zelvo::shell::gtk {

class DesktopNotifications {
 public:
  // `app_name` names the sender; `icon` is an icon name or an absolute file path (may be empty).
  DesktopNotifications(std::string app_name, std::string icon);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Hands the notification to the service and waits for its id (at most a few seconds). Fails with
  // "no session bus: <reason>" or "Notify failed: <reason>". Main thread only.
  Result<void> show(const std::string& title, const std::string& body, std::function<void()> on_click);

 private:
  static void on_signal(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* signal, GVariant* parameters, gpointer data);

  std::string app_name_;
  std::string icon_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  std::map<guint32, std::function<void()>> on_click_;  // by notification id, until it closes
};

}  // namespace zelvo::shell::gtk
