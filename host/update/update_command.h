// The self-update behind the bridge's download_and_run_update command.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "host/update/installer_download.h"
#include "host/update/release_statement.h"
#include "host/update/update_runner.h"
#include "shell/shell.h"
#include "shell/update_system.h"

namespace zelvo::host {

// This program as the release statements must name it, and the key they must be signed with.
update::ReleaseTrust built_in_release_trust();

// Checks the signed release statement on the main thread, downloads on a worker thread so the main
// loop keeps running, checks size and SHA-256 as the body arrives and again on the held file; then,
// back on the main thread, hands the installer over. Failures come back through the loop.
class UpdateCommand final : public UpdateRunner {
 public:
  // Where the update's lines go: the program's own log (log_line), lent to the updater module too.
  using LogLine = void (*)(std::string_view line);

  // `proxy` chooses the download's proxy on the worker thread; none: the environment's.
  UpdateCommand(shell::EventLoop& loop, shell::UpdateSystem& system, LogLine log, update::DownloadLimits limits = {},
                update::ReleaseTrust trust = built_in_release_trust(), update::ProxyLookup proxy = {});
  // Stops a running download (within about a second) and waits for the worker; nothing is answered.
  ~UpdateCommand() override;

  UpdateCommand(const UpdateCommand&) = delete;
  UpdateCommand& operator=(const UpdateCommand&) = delete;

  // Main thread only. A refused statement is answered (through the loop) before anything is logged
  // or downloaded; otherwise logs "update download start: <url>" and returns at once.
  void start(std::string url, update::ReleaseClaim claim, std::function<void(Result<void>)> done) override;
  UpdateProgress progress() const override;
  // With the release key this build trusts.
  Result<void> verify_release_signature(std::string_view text, std::string_view signature_base64) override;

 private:
  using Done = std::function<void(Result<void>)>;
  // On the worker: the verified installer, then its hand-over on the main thread; or the answer why not.
  void run(const std::string& url, const update::VerifiedRelease& release, Done done, const std::stop_token& stop);
  // Download, verify, hold (and make startable): the installer ready to hand over. Every other way
  // out removes what was written before it returns.
  Result<std::shared_ptr<shell::InstallerFile>> verified_installer(const std::string& url,
                                                                   const update::VerifiedRelease& release,
                                                                   const std::stop_token& stop);
  // Writes the body into a new installer file (`file`), never past the signed size, and holds what
  // arrived against the signed size and SHA-256.
  Result<void> download_verified(const std::string& url, const update::VerifiedRelease& release,
                                 std::shared_ptr<shell::InstallerFile>& file, const std::stop_token& stop);
  // Seals the file and checks it again through the holding handle.
  static Result<void> hold(const update::VerifiedRelease& release, shell::InstallerFile& file);
  // Where the installer replaces the program: makes it startable and gives the page's "installing"
  // line a moment (cut short when the program is ending).
  Result<void> ready_to_start(shell::InstallerFile& file, const std::stop_token& stop);
  void fail(Done done, Failure error);
  // A release that does not verify: "update refused: <reason>".
  void refuse(Done done, const std::string& reason);

  shell::EventLoop& loop_;
  shell::UpdateSystem& system_;
  const LogLine log_;
  const update::DownloadLimits limits_;
  const update::ReleaseTrust trust_;
  const update::ProxyLookup proxy_;
  std::atomic<bool> busy_{false};  // a worker is still at work; its answer is not yet posted
  std::atomic<UpdateProgress::Phase> phase_{UpdateProgress::Phase::Idle};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> verified_{false};
  std::string kept_package_;  // main thread only
  std::jthread worker_;       // last member: stopped and joined before the others go
};

}  // namespace zelvo::host
