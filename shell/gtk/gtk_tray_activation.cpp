#include "shell/gtk/gtk_tray_activation.h"

#include <string_view>
#include <utility>

namespace zelvo::shell::gtk {

// Read on the main thread only; `on_activate` is emptied when the owner goes.
struct TrayActivation::Target {
  std::function<void()> on_activate;
};

namespace {

constexpr std::string_view kItemInterface = "org.kde.StatusNotifierItem";
constexpr std::string_view kItemPathPrefix = "/org/ayatana/NotificationItem/";

// One call taken off the bus: its answer goes out from the main thread with the window's showing.
struct PendingActivation {
  std::shared_ptr<TrayActivation::Target> target;
  GObjectPtr<GDBusConnection> bus;
  GObjectPtr<GDBusMessage> reply;
};

bool is_item_activation(GDBusMessage* message) {
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const char* member = g_dbus_message_get_member(message);
  const char* interface = g_dbus_message_get_interface(message);
  const char* path = g_dbus_message_get_path(message);
  if (!member || !path) return false;
  const std::string_view name(member);
  if (name != "Activate" && name != "SecondaryActivate") return false;
  // A call may leave the interface out; the item's own path then names it.
  if (interface) return interface == kItemInterface;
  return std::string_view(path).starts_with(kItemPathPrefix);
}

gboolean deliver_activation(gpointer data) {
  const std::unique_ptr<PendingActivation> pending(static_cast<PendingActivation*>(data));
  g_dbus_connection_send_message(pending->bus.get(), pending->reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                 nullptr);
  if (pending->target->on_activate) pending->target->on_activate();
  return G_SOURCE_REMOVE;
}

// Runs on the bus's worker thread: only builds the answer and posts the rest to the main loop.
GDBusMessage* take_activation(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming || !is_item_activation(message)) return message;
  const GObjectPtr<GDBusMessage> taken(message);
  auto* pending = new PendingActivation{
      .target = *static_cast<std::shared_ptr<TrayActivation::Target>*>(data),
      .bus = GObjectPtr<GDBusConnection>(static_cast<GDBusConnection*>(g_object_ref(bus))),
      .reply = GObjectPtr<GDBusMessage>(g_dbus_message_new_method_reply(message)),
  };
  g_main_context_invoke(nullptr, &deliver_activation, pending);
  return nullptr;
}

void release_target(gpointer data) { delete static_cast<std::shared_ptr<TrayActivation::Target>*>(data); }

}  // namespace

TrayActivation::TrayActivation(std::function<void()> on_activate)
    : target_(std::make_shared<Target>(Target{std::move(on_activate)})) {
  // The indicator library serves its item on this same shared connection.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  bus_.reset(bus);
  filter_ = g_dbus_connection_add_filter(bus, &take_activation, new std::shared_ptr<Target>(target_), &release_target);
}

TrayActivation::~TrayActivation() {
  target_->on_activate = nullptr;
  if (filter_) g_dbus_connection_remove_filter(bus_.get(), filter_);
}

}  // namespace zelvo::shell::gtk
