/*
 * Sends notifications over D-Bus and routes clicks back to their handlers. The first show opens
 * the session bus and subscribes to the service's signals; a show then asks for the capabilities,
 * sends Notify and files its handler under the id the service returns. Signals arrive later
 * through the main loop: an invoked default action looks up that id and runs the handler, and a
 * close drops it. The handler map has no lock, so shows and signals must stay on one thread.
 */
#include "shell/gtk/gtk_notifications.h"

#include <string_view>
#include <utility>

namespace zelvo::shell::gtk {
namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char kService[] = "org.freedesktop.Notifications";
constexpr const char kPath[] = "/org/freedesktop/Notifications";
// Applies to each call on its own: a show makes two, so they can block for up to 10000 ms
// together.
constexpr int kNotifyTimeoutMs = 5000;

// Whether the service reads a body as markup ("body-markup" among its capabilities). Asked at every
// notification: the service may have been replaced since the last one.
bool service_reads_markup(GDBusConnection* bus) {
  const GVariantPtr reply(g_dbus_connection_call_sync(bus, kService, kPath, kService, "GetCapabilities", nullptr,
                                                      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs,
                                                      nullptr, nullptr));
  if (!reply) return false;
  const GVariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
  bool markup = false;
  for (gsize i = 0; i < g_variant_n_children(capabilities.get()); ++i) {
    const gchar* capability = nullptr;
    // "&s" borrows the string from the array instead of copying it, so it may be used only while
    // `capabilities` lives.
    g_variant_get_child(capabilities.get(), i, "&s", &capability);
    if (std::string_view(capability) == "body-markup") markup = true;
  }
  return markup;
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string icon)
    : app_name_(std::move(app_name)), icon_(std::move(icon)) {}

DesktopNotifications::~DesktopNotifications() {
  // The subscription carries a bare `this`; left in place, a later signal would reach a destroyed
  // object. An id of 0 means that no show ever got a bus.
  if (subscription_ && bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

Result<void> DesktopNotifications::show(const std::string& title, const std::string& body,
                                        std::function<void()> on_click) {
  // A failed attempt leaves `bus_` empty, so the next show tries again; after a success the
  // connection and its one subscription are reused.
  if (!bus_) {
    GError* raw_error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
    const GErrorPtr error(raw_error);
    if (!bus) return failure(std::string("no session bus: ") + (error ? error->message : "?"));
    bus_.reset(bus);
    // Only the notification service's own signals count: another client cannot fake a click.
    subscription_ =
        g_dbus_connection_signal_subscribe(bus, kService, kService, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                           &DesktopNotifications::on_signal, this, nullptr);
  }
  // Actions are a flat list of pairs, key then label: here "default" followed by the program's
  // name.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // "default" is the action of a click on the notification's body.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", app_name_.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("zelvo-vpn"));

  // The page's text is text: where the service would read markup, "<", ">" and "&" are escaped.
  const GCharPtr escaped(service_reads_markup(bus_.get()) ? g_markup_escape_text(body.c_str(), -1) : nullptr);
  GError* raw_error = nullptr;
  // g_variant_new consumes both builders and the call consumes the floating tuple, so none of them
  // is freed here. The escaped or plain body is copied into the tuple.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus_.get(), kService, kPath, kService, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, icon_.c_str(), title.c_str(),
                    escaped ? escaped.get() : body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, &raw_error));
  const GErrorPtr error(raw_error);
  if (!reply) {
    if (error) g_dbus_error_strip_remote_error(error.get());
    return failure(std::string("Notify failed: ") + (error ? error->message : "?"));
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  // Signals are dispatched by the main loop, which does not run during this call, so even an
  // immediate click finds its handler already stored. An empty handler is not stored, and a click
  // then does nothing.
  if (on_click) on_click_[id] = std::move(on_click);
  return success();
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                     GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::string name = signal ? signal : "";
  // The type is checked first because g_variant_get requires a format that matches the value.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    const auto found = self->on_click_.find(id);
    if (found != self->on_click_.end() && action && std::string(action) == "default") {
      // Runs a copy: the handler may show another notification or run a nested loop in which this
      // entry is erased, which would destroy the function while it executes.
      const std::function<void()> handler = found->second;
      handler();
    }
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self->on_click_.erase(id);
  }
}

}  // namespace zelvo::shell::gtk
