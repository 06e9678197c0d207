// Modal error dialog on GTK; standard error when no display can be opened.
#pragma once

#include <string>

#include "shell/shell.h"

namespace zelvo::shell::gtk {

class GtkErrorBox : public ErrorBox {
 public:
  // `title` is the dialog's title (the product name).
  explicit GtkErrorBox(std::string title) : title_(std::move(title)) {}
  void show_error(const std::string& text) override;

 private:
  std::string title_;
};

}  // namespace zelvo::shell::gtk
