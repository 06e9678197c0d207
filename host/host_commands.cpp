#include "host/host_commands.h"

#include <utility>

#include "hosting/command_arguments.h"
#include "hosting/utf8.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {

using hosting::CommandArguments;
using hosting::CommandResult;

namespace {

// Longer names are cut: the service's device list shows a line, not a paragraph.
constexpr std::size_t kComputerNameMaxBytes = 64;

}  // namespace

HostCommands::HostCommands(SystemSettings& settings, UpdateRunner* updater, std::function<std::string()> computer_name)
    : settings_(settings), updater_(updater), computer_name_(std::move(computer_name)) {}

bool HostCommands::dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) {
  const CommandArguments arguments(name, args);
  if (name == "get_minimize_to_tray") {
    reply(CommandResult(settings_.get_minimize_to_tray()));
  } else if (name == "set_minimize_to_tray") {
    settings_.set_minimize_to_tray(arguments.required_bool("enabled"));
    reply(CommandResult(nullptr));
  } else if (name == "get_autostart") {
    reply(CommandResult(settings_.get_autostart()));
  } else if (name == "set_autostart") {
    const Result<void> set = settings_.set_autostart(arguments.required_bool("enabled"));
    reply(set ? CommandResult(nullptr) : failure(set.error()));
  } else if (name == "download_and_run_update") {
    std::string url = arguments.required_string("url");
    update::ReleaseClaim claim{
        .product = arguments.optional_string("product"),
        .platform = arguments.optional_string("platform"),
        .channel = arguments.optional_string("channel"),
        .version = arguments.optional_string("version"),
        .size = arguments.optional_unsigned("size"),
        .sha256 = arguments.optional_string("sha256"),
        .signature = arguments.optional_string("signature"),
    };
    if (!updater_) {
      reply(failure(kUpdateUnavailableText));
    } else {
      // Where the installer replaces the program, success ends the process and is never answered.
      updater_->start(std::move(url), std::move(claim), [reply](Result<void> done) {
        reply(done ? CommandResult(nullptr) : CommandResult(done.failure()));
      });
    }
  } else if (name == "get_update_progress") {
    const UpdateProgress progress = updater_ ? updater_->progress() : UpdateProgress{};
    nlohmann::json answer{{"phase", update_phase_name(progress.phase)},
                          {"received", progress.received},
                          {"total", progress.total},
                          {"verified", progress.verified}};
    if (!progress.kept_package.empty()) answer["package"] = hosting::replace_invalid_utf8(progress.kept_package);
    reply(CommandResult(std::move(answer)));
  } else if (name == "get_platform") {
    reply(CommandResult(build::kReleasePlatform));
  } else if (name == "get_computer_name") {
    const std::string computer = computer_name_ ? computer_name_() : std::string();
    reply(CommandResult(hosting::cut_utf8(hosting::replace_invalid_utf8(computer), kComputerNameMaxBytes)));
  } else {
    return false;
  }
  return true;
}

}  // namespace zelvo::host
