#include "host/update/update_command.h"

#include <memory>
#include <utility>

#include "host/launcher_log.h"
#include "host/log_text.h"
#include "host/update/release_key_signature.h"
#include "hosting/app_identity.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {
namespace {

using update::kUpdateRefusedPrefix;
using Phase = UpdateProgress::Phase;

// How long the installing line stays on the page before the program ends for the installer.
constexpr auto kInstallingNoticePause = std::chrono::milliseconds(600);

// Runs on the main thread once the installer is saved, held and verified.
void hand_over(shell::UpdateSystem& system, shell::InstallerFile& file, std::atomic<Phase>& phase,
               UpdateCommand::LogLine log, const std::function<void(Result<void>)>& done) {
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
                             update::DownloadLimits limits, update::ReleaseTrust trust)
    : loop_(loop), system_(system), log_(log), limits_(limits), trust_(std::move(trust)) {}

UpdateCommand::~UpdateCommand() = default;

UpdateProgress UpdateCommand::progress() const {
  return {phase_.load(), received_.load(), total_.load(), verified_.load()};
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

void UpdateCommand::refuse(Done done, const std::string& reason) {
  fail(std::move(done), failure(kUpdateRefusedPrefix + reason, ErrorKind::update_refused));
}

void UpdateCommand::run(const std::string& url, const update::VerifiedRelease& release, Done done,
                        const std::stop_token& stop) {
  // Every way out but the hand-over removes whatever was written: no partial or unverified
  // installer stays behind.
  std::shared_ptr<shell::InstallerFile> file;
  const auto discard = [&file] {
    if (file) file->remove();
  };
  update::Sha256 digest;
  std::uint64_t written = 0;
  std::optional<std::string> mismatch;
  const update::DownloadSink sink{
      .open = [&]() -> Result<void> {
        auto created = system_.create_installer_file(system_.installer_file_name());
        if (!created) return failure(created.error());
        file = std::move(created).value();
        return success();
      },
      .write = [&](std::span<const char> piece) -> Result<void> {
        // Nothing past the signed size is written.
        if (piece.size() > release.size - written) {
          mismatch = "the download is larger than the signed size of " + std::to_string(release.size) + " bytes";
          return failure(*mismatch);
        }
        if (auto stored = file->write(piece); !stored) return stored;
        digest.update(piece.data(), piece.size());
        written += piece.size();
        received_ = written;
        return success();
      },
  };
  update::DownloadLimits limits = limits_;
  limits.max_bytes = std::min(limits.max_bytes, release.size);
  const auto downloaded = update::download_installer(url, limits, sink, stop);
  if (stop.stop_requested()) return discard();  // the program is ending; nobody waits for an answer
  if (mismatch) {
    discard();
    return refuse(std::move(done), *mismatch);
  }
  if (!downloaded) {
    discard();
    // Past the signed size, announced or received: the statement does not describe this download.
    if (limits.max_bytes == release.size && downloaded.kind() == ErrorKind::too_large) {
      return refuse(std::move(done),
                    "the download is larger than the signed size of " + std::to_string(release.size) + " bytes");
    }
    return fail(std::move(done), downloaded.failure());
  }
  if (written != release.size) {
    discard();
    return refuse(std::move(done), "the download has " + std::to_string(written) + " bytes, the signed size is " +
                                       std::to_string(release.size));
  }
  if (digest.finish() != release.sha256) {
    discard();
    return refuse(std::move(done), "the download's SHA-256 does not match the signed one");
  }

  // Held from here until the hand-over, and checked again through the holding handle: what is
  // started is what was verified, not whatever the path might name by now.
  if (auto sealed = file->seal(); !sealed) {
    discard();
    return fail(std::move(done), failure("temp write: " + sealed.error()));
  }
  auto contents = file->contents();
  if (!contents) {
    discard();
    return fail(std::move(done), failure("temp write: the installer could not be read back: " + contents.error()));
  }
  update::Sha256 held_digest;
  held_digest.update(contents->data(), contents->size());
  if (contents->size() != release.size || held_digest.finish() != release.sha256) {
    discard();
    return refuse(std::move(done), "the installer changed after it was downloaded");
  }
  if (system_.installer_replaces_program()) {
    // Startable only now that it matched.
    if (auto ready = file->make_executable(); !ready) {
      discard();
      return fail(std::move(done), failure("temp write: " + ready.error()));
    }
    phase_ = Phase::Installing;
    // The page's last line ("installing…") gets a moment before the program ends.
    for (auto waited = std::chrono::milliseconds(0); waited < kInstallingNoticePause && !stop.stop_requested();
         waited += std::chrono::milliseconds(50)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (stop.stop_requested()) return discard();
  }

  busy_ = false;
  loop_.post([&system = system_, &phase = phase_, log = log_, file, done = std::move(done)] {
    hand_over(system, *file, phase, log, done);
  });
}

}  // namespace zelvo::host
