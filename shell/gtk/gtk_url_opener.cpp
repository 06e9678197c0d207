#include "shell/gtk/gtk_url_opener.h"

#include <gio/gio.h>

namespace zelvo::shell::gtk {
namespace {

Result<void> launch_default(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return success();
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return failure(std::move(text));
}

}  // namespace

Result<void> GtkUrlOpener::open_url(const std::string& url) { return launch_default(url.c_str()); }

Result<void> GtkUrlOpener::reveal_item(const std::string& path) {
  // Open the folder that holds the item; file managers differ in how they select an item.
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  gchar* uri = g_file_get_uri(parent ? parent : file);
  auto result = launch_default(uri);
  g_free(uri);
  if (parent) g_object_unref(parent);
  g_object_unref(file);
  return result;
}

bool GtkUrlOpener::has_handler_for_scheme(const std::string& scheme) {
  // The same lookup g_app_info_launch_default_for_uri makes: the x-scheme-handler/<scheme>
  // default of mimeapps.list or the desktop files' cache.
  GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  if (!app) return false;
  g_object_unref(app);
  return true;
}

}  // namespace zelvo::shell::gtk
