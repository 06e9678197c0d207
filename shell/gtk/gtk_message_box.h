// Modal error dialog on GTK; standard error when no display can be opened.
#pragma once

#include "shell/shell.h"

namespace zelvo::shell::gtk {

class GtkMessageBox : public MessageBox {
 public:
  void show_error(const std::string& text) override;
};

}  // namespace zelvo::shell::gtk
