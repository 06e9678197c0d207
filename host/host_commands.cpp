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
    reply(CommandResult::success(settings_.get_minimize_to_tray()));
  } else if (name == "set_minimize_to_tray") {
    settings_.set_minimize_to_tray(arguments.required_bool("enabled"));
    reply(CommandResult::success());
  } else if (name == "get_autostart") {
    reply(CommandResult::success(settings_.get_autostart()));
  } else if (name == "set_autostart") {
    const std::optional<std::string> error = settings_.set_autostart(arguments.required_bool("enabled"));
    reply(error ? CommandResult::failure(*error) : CommandResult::success());
  } else if (name == "download_and_run_update") {
    std::string url = arguments.required_string("url");
    std::optional<std::string> signature = arguments.optional_string("signature");
    if (!updater_) {
      reply(CommandResult::failure(kUpdateUnavailableText));
    } else {
      // Success ends the process, so only a failure is ever answered.
      updater_->start(std::move(url), std::move(signature),
                      [reply](std::string error) { reply(CommandResult::failure(std::move(error))); });
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace zelvo::host
