#include "host/host_commands.h"

#include <utility>

#include "zelvo_build_settings.h"

namespace zelvo::host {

using hosting::CommandResult;

HostCommands::HostCommands(SystemSettings& settings, UpdateRunner* updater) : settings_(settings), updater_(updater) {}

bool HostCommands::minimize_to_tray() { return settings_.get_minimize_to_tray(); }

void HostCommands::set_minimize_to_tray(bool enabled) { settings_.set_minimize_to_tray(enabled); }

bool HostCommands::autostart() { return settings_.get_autostart(); }

CommandResult HostCommands::set_autostart(bool enabled) {
  const Result<void> set = settings_.set_autostart(enabled);
  return set ? CommandResult(nullptr) : failure(set.error());
}

void HostCommands::download_and_run_update(std::string url, update::ReleaseClaim claim, hosting::CommandReply reply) {
  if (!updater_) return reply(failure(kUpdateUnavailableText));
  // Where the installer replaces the program, success ends the process and is never answered.
  updater_->start(std::move(url), std::move(claim), [reply = std::move(reply)](Result<void> done) {
    reply(done ? CommandResult(nullptr) : CommandResult(done.failure()));
  });
}

nlohmann::json HostCommands::update_progress() const {
  const UpdateProgress progress = updater_ ? updater_->progress() : UpdateProgress{};
  return nlohmann::json{{"phase", update_phase_name(progress.phase)},
                        {"received", progress.received},
                        {"total", progress.total},
                        {"verified", progress.verified}};
}

std::string HostCommands::platform() { return build::kReleasePlatform; }

}  // namespace zelvo::host
