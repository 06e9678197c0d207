// Entry of the launcher on Linux: builds the GTK shell and the POSIX facilities and hands them to the
// portable host. The one file of the backend that knows the host (its composition root).
#include <memory>

#include "host/launcher.h"
#include "host/update/update_command.h"
#include "hosting/app_identity.h"
#include "shell/gtk/gtk_desktop_shell.h"
#include "shell/gtk/gtk_fd_watch.h"
#include "shell/gtk/gtk_url_opener.h"
#include "shell/posix/posix_log_sink.h"
#include "shell/posix/posix_process_environment.h"
#include "shell/posix/posix_random_source.h"
#include "shell/posix/posix_update_system.h"
#include "shell/posix/single_instance_guard.h"
#include "shell/posix/xdg_autostart.h"

int main(int argc, char** argv) {
  using namespace zelvo;
  namespace posix = shell::posix;

  shell::gtk::GtkDesktopShell desktop({
      .name = hosting::kProductName,
      .version = hosting::kVersion,
      .identifier = hosting::kIdentifier,
      .program = hosting::kProgramName,
  });
  shell::gtk::GtkUrlOpener opener;
  posix::PosixProcessEnvironment environment;
  posix::PosixLogSink log_sink;
  posix::PosixRandomSource random;
  posix::SocketInstanceGuard instance_guard(posix::default_instance_socket_name(hosting::kIdentifier),
                                            &shell::gtk::watch_fd_on_main_loop);
  posix::XdgAutostart autostart(hosting::kProductName);
  posix::PosixUpdateSystem update_system;

  return host::run_launcher(
      argc, argv,
      {
          .shell = desktop,
          .url_opener = opener,
          .environment = environment,
          .log_sink = log_sink,
          .random = random,
          .instance_guard = instance_guard,
          .autostart = autostart,
          .make_updater = [&update_system](shell::EventLoop& loop) -> std::unique_ptr<host::UpdateRunner> {
            return std::make_unique<host::UpdateCommand>(loop, update_system);
          },
      });
}
