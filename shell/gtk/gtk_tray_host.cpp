/*
 * Tells whether a tray icon would be seen, from two sources. The watcher's property is read
 * synchronously at construction and cached in a flag; later, host signals or the watcher's name
 * appearing start an asynchronous read, and its vanishing clears the flag. The XEmbed side keeps
 * no state and asks the X server at each query. Callbacks carry a bare pointer to the object, so
 * the destructor cancels pending reads and ends the subscriptions. The flag follows changes only
 * while the main loop runs.
 */
#include "shell/gtk/gtk_tray_host.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <string>

namespace zelvo::shell::gtk {
namespace {

constexpr const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr const char kWatcherPath[] = "/StatusNotifierWatcher";
// Bounds how long the constructor's read can hold up the start; on a timeout the host counts as
// absent until a later read says otherwise.
constexpr int kFirstAnswerTimeoutMs = 1000;

// Reads the property's answer "(v)" and releases it; no answer means no host.
bool host_registered_in(GVariant* reply) {
  if (!reply) return false;
  const GVariantPtr owned_reply(reply);
  GVariantPtr value;
  g_variant_get(reply, "(v)", value.put());
  // The variant may hold a value of another type, and g_variant_get_boolean accepts only a
  // boolean, so the type is tested first.
  return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
}

}  // namespace

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  GdkScreen* screen = gdk_display_get_default_screen(display);
  // The tray's selection is per screen: for screen 0 the name is "_NET_SYSTEM_TRAY_S0". A running
  // tray owns it, so no owner means no tray.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(x_display, atom) != None;
}

TrayHostWatch::TrayHostWatch() : cancellable_(g_cancellable_new()) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Both ids stay 0 and the flag false, so `present` rests on the XEmbed check alone and the
  // destructor has nothing to unsubscribe.
  if (!bus) return;  // no session bus: no status notifier host either
  bus_.reset(bus);
  // The first answer is needed before the window is first shown (a quiet start hides it only where
  // a tray shows the icon), so it is asked for at once; one round trip on the local bus.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kFirstAnswerTimeoutMs, nullptr, nullptr);
  watcher_has_host_ = host_registered_in(reply);
  // The watcher and its hosts come and go with the panel; each change is followed.
  signal_subscription_ =
      g_dbus_connection_signal_subscribe(bus, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &TrayHostWatch::on_watcher_signal, this, nullptr);
  // The watch also reports the initial state through the main loop, so a watcher already running
  // is read once more; that catches a change between the first answer and the signal subscription.
  name_watch_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &TrayHostWatch::on_watcher_appeared, &TrayHostWatch::on_watcher_vanished,
                                               this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  // A read still in flight completes after this object is gone; cancelling makes it finish with
  // G_IO_ERROR_CANCELLED, which its callback checks before touching the pointer.
  g_cancellable_cancel(cancellable_.get());
  if (signal_subscription_ && bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_subscription_);
  if (name_watch_) g_bus_unwatch_name(name_watch_);
}

bool TrayHostWatch::present() const { return watcher_has_host_ || xembed_tray_present(); }

void TrayHostWatch::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<TrayHostWatch*>(data)->read_host_registered();
}

void TrayHostWatch::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<TrayHostWatch*>(data)->watcher_has_host_ = false;
}

void TrayHostWatch::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                      GVariant*, gpointer data) {
  const std::string name = signal ? signal : "";
  // Both signals lead to a fresh read instead of setting the flag directly: when one host
  // unregisters, another may remain.
  if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered")
    static_cast<TrayHostWatch*>(data)->read_host_registered();
}

void TrayHostWatch::read_host_registered() {
  if (!bus_) return;
  // Asynchronous, so the main loop is not held up. With no auto-start, asking does not itself
  // launch a watcher.
  g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancellable_.get(),
                         &TrayHostWatch::on_host_registered_read, this);
}

void TrayHostWatch::on_host_registered_read(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error);
  const GErrorPtr error(raw_error);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `data` is gone
  // After any other error `reply` is null, which counts as no host.
  static_cast<TrayHostWatch*>(data)->watcher_has_host_ = host_registered_in(reply);
}

}  // namespace zelvo::shell::gtk
