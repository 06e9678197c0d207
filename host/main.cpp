// Entry of the launcher on Linux: the GTK shell under the portable host.
#include <memory>

#include "host/launcher.h"
#include "host/update/update_command.h"
#include "shell/gtk/gtk_desktop_shell.h"
#include "shell/gtk/gtk_url_opener.h"

int main(int argc, char** argv) {
  zelvo::shell::gtk::GtkDesktopShell shell;
  zelvo::shell::gtk::GtkUrlOpener opener;
  return zelvo::host::run_launcher(
      argc, argv,
      {shell, opener, [](zelvo::shell::EventLoop& loop) -> std::unique_ptr<zelvo::host::UpdateRunner> {
         return std::make_unique<zelvo::host::UpdateCommand>(loop);
       }});
}
