// The self-update behind the bridge's download_and_run_update command.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "host/update/installer_download.h"
#include "host/update/update_runner.h"
#include "shell/shell.h"
#include "shell/update_system.h"

namespace zelvo::host {

// The fixed name of the installer in the per-user temporary folder.
inline constexpr char kInstallerFileName[] = "diverive-update-setup.exe";

// Downloads on a worker thread so the main loop keeps running; verifies the file's Ed25519 signature
// against the built-in key; then, back on the main thread, starts the installer with "/S" and ends the
// process at once with code 0. Failures come back through the loop as the command's error text.
class UpdateCommand final : public UpdateRunner {
 public:
  UpdateCommand(shell::EventLoop& loop, shell::UpdateSystem& system, update::DownloadLimits limits = {});
  // Stops a running download (within about a second) and waits for the worker; nothing is answered.
  ~UpdateCommand() override;

  UpdateCommand(const UpdateCommand&) = delete;
  UpdateCommand& operator=(const UpdateCommand&) = delete;

  // Main thread only. Logs "update download start: <url>" and returns at once.
  void start(std::string url, std::optional<std::string> signature,
             std::function<void(std::string error)> on_failure) override;

 private:
  using FailureCallback = std::function<void(std::string error)>;
  void run(const std::string& url, const std::optional<std::string>& signature, FailureCallback on_failure,
           const std::stop_token& stop);
  void fail(FailureCallback on_failure, std::string error);

  shell::EventLoop& loop_;
  shell::UpdateSystem& system_;
  const update::DownloadLimits limits_;
  std::atomic<bool> busy_{false};  // a worker is still at work; its answer is not yet posted
  std::jthread worker_;            // last member: stopped and joined before the others go
};

}  // namespace zelvo::host
