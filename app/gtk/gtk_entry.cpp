// Entry of the launcher on Linux: builds the GTK shell and the Linux facilities and hands them to the
// portable host: the program's composition root, above both.
#include <cstdlib>
#include <memory>
#include <string>

#include "host/launcher.h"
#include "host/launcher_log.h"
#include "host/lazy_update_runner.h"
#include "hosting/app_identity.h"
#include "shell/gtk/gio_system_proxy.h"
#include "shell/gtk/gtk_desktop_shell.h"
#include "shell/gtk/gtk_fd_watch.h"
#include "shell/gtk/gtk_url_opener.h"
#include "shell/linux/loadable_module.h"
#include "shell/linux/posix_data_files.h"
#include "shell/linux/posix_log_sink.h"
#include "shell/linux/posix_loopback_connector.h"
#include "shell/linux/posix_process_environment.h"
#include "shell/linux/posix_random_source.h"
#include "shell/linux/posix_update_system.h"
#include "shell/linux/single_instance_guard.h"
#include "shell/linux/updater_module.h"
#include "shell/linux/xdg_autostart.h"

namespace {

// Test and benchmark builds run beside a user's own launcher: ZELVO_INSTANCE_NAME gives them an
// instance name of their own, so neither takes the other's hand-over. Release builds ignore it.
std::string instance_socket_name() {
#ifdef ZELVO_TESTING
  if (const char* name = std::getenv("ZELVO_INSTANCE_NAME"); name && *name) return name;
#endif
  return zelvo::shell::posix::default_instance_socket_name(zelvo::hosting::kIdentifier);
}

// ZELVO_BENCH_MARKS=<ms> (test builds only): print the side-by-side benchmark's time marks, and time
// the bridge that many milliseconds after boot.
void enable_bench_marks_if_asked(zelvo::shell::gtk::GtkDesktopShell& desktop) {
#ifdef ZELVO_TESTING
  if (const char* delay = std::getenv("ZELVO_BENCH_MARKS"); delay && *delay)
    desktop.enable_bench_marks(std::atoi(delay));
#else
  (void)desktop;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelvo;
  namespace posix = shell::posix;

  shell::gtk::GtkDesktopShell desktop({
      .name = hosting::kProductName,
      .version = hosting::kVersion,
      .identifier = hosting::kIdentifier,
      .program = hosting::kProgramName,
  });
  enable_bench_marks_if_asked(desktop);
  shell::gtk::GtkUrlOpener opener;
  posix::PosixProcessEnvironment environment;
  posix::PosixLogSink log_sink;
  posix::PosixRandomSource random;
  posix::SocketInstanceGuard instance_guard(instance_socket_name(), &shell::gtk::watch_fd_on_main_loop);
  posix::XdgAutostart autostart(hosting::kProductName, posix::default_autostart_entry_path(hosting::kAutostartName));
  // A verified package goes to the desktop's software installer through the system opener.
  posix::PosixUpdateSystem update_system([&opener](const std::string& uri) { return opener.open_url(uri); });
  posix::PosixDataFiles data_files(host::data_folder(environment));
  posix::PosixLoopbackConnector loopback;
  shell::gtk::GioSystemProxy system_proxy;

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
          // The downloader (libcurl, OpenSSL) is a module of its own, loaded when an update runs.
          .make_updater = [&update_system, &environment](shell::EventLoop& loop, host::update::ProxyLookup proxy)
              -> std::unique_ptr<host::UpdateRunner> {
            return std::make_unique<host::LazyUpdateRunner>(
                [&loop, &update_system, &environment,
                 proxy = std::move(proxy)]() -> Result<std::unique_ptr<host::UpdateRunner>> {
                  const Result<std::string> program = environment.program_path();
                  if (!program) return failure(program.error());
                  const Result<void*> factory =
                      posix::load_module_symbol(posix::program_module_paths(*program, posix::kUpdaterModuleFileName),
                                                posix::kUpdaterFactorySymbol);
                  if (!factory) return failure(factory.error());
                  // The module logs through the program's log_line and asks the program for its proxy.
                  using Make = host::UpdateRunner* (*)(shell::EventLoop&, shell::UpdateSystem&,
                                                       void (*)(std::string_view), const host::update::ProxyLookup&);
                  return std::unique_ptr<host::UpdateRunner>(
                      reinterpret_cast<Make>(*factory)(loop, update_system, &host::log_line, proxy));
                });
          },
          .data_files = &data_files,
          .loopback = &loopback,
          .system_proxy = &system_proxy,
      });
}
