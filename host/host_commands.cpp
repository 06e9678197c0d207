#include "host/host_commands.h"

#include <utility>

#include "hosting/command_arguments.h"

namespace zelvo::host {

using hosting::CommandArguments;
using hosting::CommandResult;

HostCommands::HostCommands(SystemSettings& settings, UpdateRunner* updater) : settings_(settings), updater_(updater) {}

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
    std::optional<std::string> signature = arguments.optional_string("signature");
    if (!updater_) {
      reply(failure(kUpdateUnavailableText));
    } else {
      // Success ends the process, so only a failure is ever answered.
      updater_->start(std::move(url), std::move(signature),
                      [reply](std::string error) { reply(failure(std::move(error))); });
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace zelvo::host
