// Hands URLs to the desktop's registered handler (desktop files and mimeapps defaults).
#pragma once

#include "shell/shell.h"

namespace zelvo::shell::gtk {

class GtkUrlOpener : public SystemUrlOpener {
 public:
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal_item(const std::string& path) override;
  bool has_handler_for_scheme(const std::string& scheme) override;
};

}  // namespace zelvo::shell::gtk
