#include "host/host_commands.h"

#include <utility>

#include "hosting/utf8.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {

using hosting::CommandResult;

namespace {

// Longer names are cut: the service's device list shows a line, not a paragraph.
constexpr std::size_t kComputerNameMaxBytes = 64;

}  // namespace

HostCommands::HostCommands(SystemSettings& settings, UpdateRunner* updater, std::function<std::string()> computer_name)
    : settings_(settings), updater_(updater), computer_name_(std::move(computer_name)) {}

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
  nlohmann::json answer{{"phase", update_phase_name(progress.phase)},
                        {"received", progress.received},
                        {"total", progress.total},
                        {"verified", progress.verified}};
  if (!progress.kept_package.empty()) answer["package"] = hosting::replace_invalid_utf8(progress.kept_package);
  return answer;
}

std::string HostCommands::platform() { return build::kReleasePlatform; }

std::string HostCommands::computer_name() const {
  const std::string computer = computer_name_ ? computer_name_() : std::string();
  return hosting::cut_utf8(hosting::replace_invalid_utf8(computer), kComputerNameMaxBytes);
}

}  // namespace zelvo::host
