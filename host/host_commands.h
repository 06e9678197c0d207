// The host's five bridge commands, matched by exact name.
#pragma once

#include <functional>
#include <string>

#include "host/system_settings.h"
#include "host/update/update_runner.h"
#include "hosting/host_command_dispatcher.h"

namespace zelvo::host {

class HostCommands final : public hosting::HostCommandDispatcher {
 public:
  // `updater` may be null: download_and_run_update then answers an error.
  HostCommands(SystemSettings& settings, UpdateRunner* updater, std::function<std::string()> computer_name = {});

  // get_minimize_to_tray, set_minimize_to_tray {enabled}, get_autostart, set_autostart {enabled},
  // download_and_run_update {url, version, size, sha256, signature, product?} (on Windows answers only
  //   on failure: on success the process ends; on Linux answers null once the package is opened);
  // get_update_progress: {phase: "idle" | "downloading" | "installing", received, total, verified} (verified: the
  // latest
  //   update's release statement verified, so its URL may be offered in the browser; package: the
  //   verified package kept when no application could open it, only then);
  // get_platform: the platform whose releases this build installs ("WINDOWS" or "LINUX");
  // get_computer_name: the computer's name for the device list ("" when unknown), valid UTF-8 of
  //   at most 64 bytes.
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override;

 private:
  SystemSettings& settings_;
  UpdateRunner* updater_;
  std::function<std::string()> computer_name_;
};

// The error download_and_run_update answers when the build has no updater.
inline constexpr const char kUpdateUnavailableText[] = "download_and_run_update is not available in this build";

}  // namespace zelvo::host
