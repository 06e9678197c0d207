// Entry of the update downloader module (zelvo-vpn-updater.so) on Linux: the downloader and its
// TLS and signature libraries are loaded only when an update runs, not at every start.
// The module's composition root, above the host and the shell.
#include <utility>

#include "host/update/rechecked_handover.h"
#include "host/update/update_command.h"
#include "shell/linux/updater_module.h"

namespace {

// The desktop's handler opens the package by its path after the program let go of it: the package
// is checked once more right before it is handed on.
class ModuleUpdateRunner final : public zelvo::host::UpdateRunner {
 public:
  ModuleUpdateRunner(zelvo::shell::EventLoop& loop, zelvo::shell::UpdateSystem& system,
                     zelvo::host::UpdateCommand::LogLine log, zelvo::host::update::ProxyLookup proxy)
      : system_(system), command_(loop, system_, log, {}, zelvo::host::built_in_release_trust(), std::move(proxy)) {}
  void start(std::string url, zelvo::host::update::ReleaseClaim claim,
             std::function<void(zelvo::Result<void>)> done) override {
    command_.start(std::move(url), std::move(claim), std::move(done));
  }
  zelvo::host::UpdateProgress progress() const override { return command_.progress(); }
  zelvo::Result<void> verify_release_signature(std::string_view text, std::string_view signature_base64) override {
    return command_.verify_release_signature(text, signature_base64);
  }

 private:
  zelvo::host::update::RecheckedHandover system_;
  zelvo::host::UpdateCommand command_;  // after the system it uses: stopped first
};

}  // namespace

extern "C" __attribute__((visibility("default"))) zelvo::host::UpdateRunner* zelvo_make_update_runner(
    zelvo::shell::EventLoop& loop, zelvo::shell::UpdateSystem& system, zelvo::host::UpdateCommand::LogLine log,
    const zelvo::host::update::ProxyLookup& proxy) {
  return new ModuleUpdateRunner(loop, system, log, proxy);
}
