#include "host/update/update_command.h"

#include <utility>

#include "host/launcher_log.h"
#include "host/log_text.h"
#include "host/update/installer_signature.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {
namespace {

constexpr char kSignatureFailure[] = "installer signature check failed: ";

// Runs on the main thread once the installer is saved and verified. Captures no command state: the
// process ends here, or the failure is answered.
void hand_over_to_installer(shell::UpdateSystem& system, shell::InstallerFile& file,
                            const std::function<void(std::string)>& on_failure) {
  const std::string& path = file.path();
  log_line("update downloaded to " + escaped_for_log(path));
  if (auto started = system.start_program(path, {"/S"}); !started) {
    file.remove();
    on_failure("installer spawn failed: " + started.error());
    return;
  }
  log_line("installer started; exiting app");
  // At once: no window is closed and nothing is torn down, so the installer can replace our files.
  system.exit_now(0);
}

}  // namespace

UpdateCommand::UpdateCommand(shell::EventLoop& loop, shell::UpdateSystem& system, update::DownloadLimits limits)
    : loop_(loop), system_(system), limits_(limits) {}

UpdateCommand::~UpdateCommand() = default;

void UpdateCommand::start(std::string url, std::optional<std::string> signature, FailureCallback on_failure) {
  if (busy_.exchange(true)) {
    // The bridge holds calls back until an update has answered; refuse rather than block the loop.
    loop_.post([on_failure = std::move(on_failure)] {
      on_failure("http client: another update download is still running");
    });
    return;
  }
  // The address comes from the page: no user info, no query or fragment, no control characters;
  // read the way the downloader reads it, so the log names the host it contacts.
  const std::string contacted = update::url_as_contacted(url);
  log_line("update download start: " + url_for_log(contacted.empty() ? url : contacted));
  // The previous worker, if any, has posted its answer and is only returning.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([this, url = std::move(url), signature = std::move(signature),
                          on_failure = std::move(on_failure)](std::stop_token stop) mutable {
    run(url, signature, std::move(on_failure), stop);
  });
}

void UpdateCommand::fail(FailureCallback on_failure, std::string error) {
  busy_ = false;
  loop_.post([on_failure = std::move(on_failure), error = std::move(error)] { on_failure(error); });
}

void UpdateCommand::run(const std::string& url, const std::optional<std::string>& signature,
                        FailureCallback on_failure, const std::stop_token& stop) {
  // A missing or malformed signature fails before anything is downloaded.
  const auto parsed = update::parse_installer_signature(signature, build::kUpdatePublicKeyBase64);
  if (!parsed) return fail(std::move(on_failure), kSignatureFailure + parsed.error());

  // Every way out but the hand-over removes whatever was written: no partial or unverified
  // installer stays behind.
  std::shared_ptr<shell::InstallerFile> file;
  const auto discard = [&file] {
    if (file) file->remove();
  };
  const update::DownloadSink sink{
      .open = [&]() -> Result<void> {
        auto created = system_.create_installer_file(kInstallerFileName);
        if (!created) return failure(created.error());
        file = std::move(created).value();
        return success();
      },
      .write = [&](std::span<const char> piece) { return file->write(piece); },
  };
  const auto downloaded = update::download_installer(url, limits_, sink, stop);
  if (stop.stop_requested()) return discard();  // the program is ending; nobody waits for an answer
  if (!downloaded) {
    discard();
    return fail(std::move(on_failure), downloaded.error());
  }

  // Verified through the handle the bytes were written with: the check sees the file as written,
  // not whatever the path might name by now.
  Result<void> verified = success();
  if (auto contents = file->contents(); !contents) {
    verified = failure("the installer could not be read back: " + contents.error());
  } else {
    verified = update::verify_installer_signature(*parsed, *contents);
  }
  if (!verified) {
    discard();
    return fail(std::move(on_failure), kSignatureFailure + verified.error());
  }
  // Startable only now that the signature matched; closed before the start, since a file still
  // open for writing cannot be executed.
  Result<void> ready = file->make_executable();
  if (ready) ready = file->close();
  if (!ready) {
    discard();
    return fail(std::move(on_failure), "temp write: " + ready.error());
  }

  busy_ = false;
  loop_.post([&system = system_, file, on_failure = std::move(on_failure)] {
    hand_over_to_installer(system, *file, on_failure);
  });
}

}  // namespace zelvo::host
