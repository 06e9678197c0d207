#include "shell/gtk/gtk_url_opener.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>

#include "shell/gtk/gobject_ptr.h"
#include "shell/linux/reveal_folder.h"

namespace zelvo::shell::gtk {
namespace {

Result<void> launch_default(const char* uri) {
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  const GErrorPtr owned_error(error);
  if (launched) return success();
  // GIO's answer when no application is registered for the file's type or the link's scheme.
  const bool unhandled = owned_error && g_error_matches(owned_error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  return failure(owned_error ? owned_error->message : "unknown error",
                 unhandled ? ErrorKind::no_handler : ErrorKind::failed);
}

}  // namespace

Result<void> GtkUrlOpener::open_url(const std::string& url) { return launch_default(url.c_str()); }

Result<void> GtkUrlOpener::reveal_item(const std::string& path) {
  // Only ever a real folder is shown: the item's own file is never handed to an application.
  auto folder = posix::folder_to_reveal(path);
  if (!folder) return failure(folder.error());
  const GCharPtr folder_uri(g_filename_to_uri(folder->c_str(), nullptr, nullptr));
  if (!folder_uri) return failure("Cannot show " + path + " in its folder: the path is not valid");
  GError* error = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  const GErrorPtr owned_error(error);
  if (!bus) return launch_default(folder_uri.get());
  // The file manager's own interface selects the item in its folder; where the session has none,
  // the folder opens in the default folder handler.
  struct stat status {};
  const bool item_exists = ::lstat(path.c_str(), &status) == 0;
  const GCharPtr item_uri(item_exists ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr);
  const char* shown[] = {item_uri ? item_uri.get() : folder_uri.get(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", shown, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &GtkUrlOpener::on_show_items_done,
                         g_strdup(folder_uri.get()));
  return success();
}

void GtkUrlOpener::on_show_items_done(GObject* bus, GAsyncResult* result, gpointer folder_uri_copy) {
  const GCharPtr folder_uri(static_cast<gchar*>(folder_uri_copy));
  GError* error = nullptr;
  const GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
  const GErrorPtr owned_error(error);
  if (answer) return;
  if (auto opened = launch_default(folder_uri.get()); !opened)
    std::fprintf(stderr, "zelvo-vpn: the folder could not be shown: %s\n", opened.error().c_str());
}

bool GtkUrlOpener::has_handler_for_scheme(const std::string& scheme) {
  // The same lookup g_app_info_launch_default_for_uri makes: the x-scheme-handler/<scheme>
  // default of mimeapps.list or the desktop files' cache.
  const GObjectPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  return app != nullptr;
}

}  // namespace zelvo::shell::gtk
