// The bridge commands of the settings and the update: the minimize-to-tray flag, the autostart entry,
// the update download and its progress, and the release platform. Their rows are in
// host/bridge_commands.cpp.
#pragma once

#include <functional>
#include <string>

#include "host/system_settings.h"
#include "host/update/update_runner.h"
#include "hosting/command_result.h"

namespace zelvo::host {

class HostCommands final {
 public:
  // `updater` may be null: download_and_run_update then answers an error.
  HostCommands(SystemSettings& settings, UpdateRunner* updater, std::function<std::string()> computer_name = {});

  bool minimize_to_tray();
  void set_minimize_to_tray(bool enabled);
  bool autostart();
  hosting::CommandResult set_autostart(bool enabled);
  // download_and_run_update: on Windows answers only on failure (on success the process ends); on
  // Linux answers null once the package is opened.
  void download_and_run_update(std::string url, update::ReleaseClaim claim, hosting::CommandReply reply);
  // get_update_progress: {phase: "idle" | "downloading" | "installing", received, total, verified}
  // (verified: the latest update's release statement verified, so its URL may be offered in the browser;
  // package: the verified package kept when no application could open it, only then).
  nlohmann::json update_progress() const;
  // get_platform: the platform whose releases this build installs ("WINDOWS" or "LINUX").
  static std::string platform();
  // get_computer_name: the computer's name for the device list ("" when unknown), valid UTF-8 of at
  // most 64 bytes.
  std::string computer_name() const;

 private:
  SystemSettings& settings_;
  UpdateRunner* updater_;
  std::function<std::string()> computer_name_;
};

// The error download_and_run_update answers when the build has no updater.
inline constexpr const char kUpdateUnavailableText[] = "download_and_run_update is not available in this build";

}  // namespace zelvo::host
