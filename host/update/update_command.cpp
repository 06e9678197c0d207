#include "host/update/update_command.h"

#include <memory>
#include <utility>

#include "host/launcher_log.h"
#include "host/log_text.h"
#include "host/update/release_bound_writer.h"
#include "host/update/release_key_signature.h"
#include "hosting/app_identity.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {
namespace {

using update::kUpdateRefusedPrefix;
using Phase = UpdateProgress::Phase;

// How long the installing line stays on the page before the program ends for the installer.
constexpr auto kInstallingNoticePause = std::chrono::milliseconds(600);

// Removes the installer as it leaves scope unless it was handed over: whichever way a step ends, no
// partial or unverified installer stays behind.
class DiscardUnlessHandedOver {
 public:
  DiscardUnlessHandedOver() = default;
  DiscardUnlessHandedOver(const DiscardUnlessHandedOver&) = delete;
  DiscardUnlessHandedOver& operator=(const DiscardUnlessHandedOver&) = delete;
  ~DiscardUnlessHandedOver() {
    if (file) file->remove();
  }
  std::shared_ptr<shell::InstallerFile> hand_over() { return std::exchange(file, nullptr); }

  std::shared_ptr<shell::InstallerFile> file;
};

// A release that does not verify: "update refused: <reason>", of the kind the page never offers
// another road for.
Failure refused(const std::string& reason) { return failure(kUpdateRefusedPrefix + reason, ErrorKind::update_refused); }

// The same words the writer uses when a piece would pass the signed size.
std::string larger_than_signed(std::uint64_t size) {
  return "the download is larger than the signed size of " + std::to_string(size) + " bytes";
}

// Runs on the main thread once the installer is saved, held and verified.
void hand_over(shell::UpdateSystem& system, shell::InstallerFile& file, std::atomic<Phase>& phase,
               std::string& kept_package, UpdateCommand::LogLine log, const std::function<void(Result<void>)>& done) {
  const std::string& path = file.path();
  log("update downloaded to " + escaped_for_log(path));
  if (system.installer_replaces_program()) {
    // The file stays held (no writer, no deleter) until the installer has started.
    if (auto started = system.start_program(path, system.installer_arguments()); !started) {
      file.remove();
      phase = Phase::Idle;
      done(failure("installer spawn failed: " + started.error()));
      return;
    }
    log("installer started; exiting app");
    // At once: no window is closed and nothing is torn down, so the installer can replace our files.
    system.exit_now(0);
  }
  // The package stays for the desktop's installer to read; the program runs on.
  (void)file.close();
  phase = Phase::Idle;
  if (auto opened = system.open_package(path); !opened) {
    if (opened.kind() == ErrorKind::no_handler) {
      // The package verified: the user may install it with a tool of their own choosing.
      kept_package = path;
      log("update package kept: no application opens it");
      done(failure("package open failed: " + opened.error(), ErrorKind::no_handler));
      return;
    }
    file.remove();
    done(failure("package open failed: " + opened.error()));
    return;
  }
  log("update package handed to the desktop");
  done(success());
}

}  // namespace

update::ReleaseTrust built_in_release_trust() {
  return {hosting::kIdentifier,   hosting::kVersion,       build::kUpdatePublicKeyBase64,
          build::kUpdateMaxBytes, build::kReleasePlatform, build::kReleaseChannel};
}

UpdateCommand::UpdateCommand(shell::EventLoop& loop, shell::UpdateSystem& system, LogLine log,
                             update::DownloadLimits limits, update::ReleaseTrust trust, update::ProxyLookup proxy)
    : loop_(loop), system_(system), log_(log), limits_(limits), trust_(std::move(trust)), proxy_(std::move(proxy)) {}

UpdateCommand::~UpdateCommand() = default;

UpdateProgress UpdateCommand::progress() const {
  return {phase_.load(), received_.load(), total_.load(), verified_.load(), kept_package_};
}

Result<void> UpdateCommand::verify_release_signature(std::string_view text, std::string_view signature_base64) {
  return update::verify_release_key_signature(text, signature_base64, trust_.public_key_base64);
}

void UpdateCommand::start(std::string url, update::ReleaseClaim claim, Done done) {
  if (busy_.exchange(true)) {
    // The bridge holds calls back until an update has answered; refuse rather than block the loop.
    loop_.post([done = std::move(done)] { done(failure("http client: another update download is still running")); });
    return;
  }
  received_ = 0;
  total_ = 0;
  verified_ = false;
  kept_package_.clear();
  // Nothing is fetched for a statement that does not hold.
  auto verified = update::verify_release_claim(claim, trust_);
  if (!verified) return refuse(std::move(done), verified.error());
  // The address comes from the page: no user info, no query or fragment, no control characters;
  // read the way the downloader reads it, so the log names the host it contacts.
  const std::string contacted = update::url_as_contacted(url);
  log_("update download start: " + url_for_log(contacted.empty() ? url : contacted));
  verified_ = true;
  total_ = verified->size;
  phase_ = Phase::Downloading;
  // The previous worker, if any, has posted its answer and is only returning.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([this, url = std::move(url), release = std::move(verified).value(), done = std::move(done)](
                             std::stop_token stop) mutable { run(url, release, std::move(done), stop); });
}

void UpdateCommand::fail(Done done, Failure error) {
  phase_ = Phase::Idle;
  busy_ = false;
  loop_.post([done = std::move(done), error = std::move(error)] { done(error); });
}

void UpdateCommand::refuse(Done done, const std::string& reason) { fail(std::move(done), refused(reason)); }

void UpdateCommand::run(const std::string& url, const update::VerifiedRelease& release, Done done,
                        const std::stop_token& stop) {
  Result<std::shared_ptr<shell::InstallerFile>> installer = verified_installer(url, release, stop);
  if (!installer) {
    if (stop.stop_requested()) return;  // the program is ending; nobody waits for an answer
    return fail(std::move(done), installer.failure());
  }
  busy_ = false;
  loop_.post([&system = system_, &phase = phase_, &kept = kept_package_, log = log_, file = std::move(*installer),
              done = std::move(done)] { hand_over(system, *file, phase, kept, log, done); });
}

Result<std::shared_ptr<shell::InstallerFile>> UpdateCommand::verified_installer(const std::string& url,
                                                                                const update::VerifiedRelease& release,
                                                                                const std::stop_token& stop) {
  // Gone before the answer is posted, whichever step stopped it.
  DiscardUnlessHandedOver installer;
  if (auto downloaded = download_verified(url, release, installer.file, stop); !downloaded) return downloaded.failure();
  if (auto held = hold(release, *installer.file); !held) return held.failure();
  if (system_.installer_replaces_program()) {
    if (auto ready = ready_to_start(*installer.file, stop); !ready) return ready.failure();
  }
  return installer.hand_over();
}

Result<void> UpdateCommand::download_verified(const std::string& url, const update::VerifiedRelease& release,
                                              std::shared_ptr<shell::InstallerFile>& file,
                                              const std::stop_token& stop) {
  update::ReleaseBoundWriter writer(release, [&file](std::span<const char> piece) { return file->write(piece); });
  const update::DownloadSink sink{
      .open = [&]() -> Result<void> {
        auto created = system_.create_installer_file(system_.installer_file_name());
        if (!created) return failure(created.error());
        file = std::move(created).value();
        return success();
      },
      .write = [&](std::span<const char> piece) -> Result<void> {
        Result<void> stored = writer.write(piece);
        received_ = writer.written();
        return stored;
      },
  };
  update::DownloadLimits limits = limits_;
  limits.max_bytes = std::min(limits.max_bytes, release.size);
  const Result<void> fetched = update::download_installer(
      url, limits, sink, stop, proxy_ ? proxy_(url) : std::optional<update::ProxySettings>{});
  if (stop.stop_requested()) return failure("the program is ending");
  // Past the signed size, announced or received: the statement does not describe this download.
  if (writer.mismatch() || (!fetched && limits.max_bytes == release.size && fetched.kind() == ErrorKind::too_large))
    return refused(larger_than_signed(release.size));
  if (!fetched) return fetched.failure();
  if (const std::optional<std::string> refusal = writer.refusal_at_end()) return refused(*refusal);
  return success();
}

Result<void> UpdateCommand::hold(const update::VerifiedRelease& release, shell::InstallerFile& file) {
  // Held from here until the hand-over, and checked again through the holding handle: what is
  // started is what was verified, not whatever the path might name by now.
  if (auto sealed = file.seal(); !sealed) return failure("temp write: " + sealed.error());
  auto contents = file.contents();
  if (!contents) return failure("temp write: the installer could not be read back: " + contents.error());
  update::Sha256 held_digest;
  held_digest.update(contents->data(), contents->size());
  if (contents->size() != release.size || held_digest.finish() != release.sha256)
    return refused("the installer changed after it was downloaded");
  return success();
}

Result<void> UpdateCommand::ready_to_start(shell::InstallerFile& file, const std::stop_token& stop) {
  // Startable only now that it matched.
  if (auto ready = file.make_executable(); !ready) return failure("temp write: " + ready.error());
  phase_ = Phase::Installing;
  // The page's last line ("installing…") gets a moment before the program ends.
  for (auto waited = std::chrono::milliseconds(0); waited < kInstallingNoticePause && !stop.stop_requested();
       waited += std::chrono::milliseconds(50)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (stop.stop_requested()) return failure("the program is ending");
  return success();
}

}  // namespace zelvo::host
