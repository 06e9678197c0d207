// Entry of the update downloader module (zelvo-vpn-updater.so) on Linux: the downloader and its
// TLS and signature libraries are loaded only when an update runs, not at every start.
// The module's composition root, above the host and the shell.
#include "host/update/update_command.h"
#include "shell/linux/updater_module.h"

extern "C" __attribute__((visibility("default"))) zelvo::host::UpdateRunner* zelvo_make_update_runner(
    zelvo::shell::EventLoop& loop, zelvo::shell::UpdateSystem& system, zelvo::host::UpdateCommand::LogLine log,
    const zelvo::host::update::ProxyLookup& proxy) {
  return new zelvo::host::UpdateCommand(loop, system, log, {}, zelvo::host::built_in_release_trust(), proxy);
}
