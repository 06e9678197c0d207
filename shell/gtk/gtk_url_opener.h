// Hands URLs to the desktop's registered handler (desktop files and mimeapps defaults).
#pragma once

#include <gio/gio.h>

#include "shell/shell.h"

namespace zelvo::shell::gtk {

class GtkUrlOpener : public SystemUrlOpener {
 public:
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal_item(const std::string& path) override;
  bool has_handler_for_scheme(const std::string& scheme) override;

 private:
  static void on_show_items_done(GObject* bus, GAsyncResult* result, gpointer folder_uri);
};

}  // namespace zelvo::shell::gtk
