#include "host/update/update_command.h"

#include <unistd.h>

#include <utility>
#include <variant>

#include "host/launcher_log.h"
#include "host/update/installer_signature.h"
#include "shell/posix/update_installer_file.h"
#include "shell/posix/update_process_start.h"
#include "shell/posix/update_temp_folder.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {
namespace {

constexpr char kSignatureFailure[] = "installer signature check failed: ";

// Runs on the main thread once the installer is saved and verified. Captures no command state: the
// process ends here, or the failure is answered.
void hand_over_to_installer(const std::string& path, const std::function<void(std::string)>& on_failure) {
  log_line("update downloaded to " + path);
  if (auto reason = shell::start_program(path, {"/S"})) {
    on_failure("installer spawn failed: " + *reason);
    return;
  }
  log_line("installer started; exiting app");
  // At once: no window is closed and nothing is torn down, so the installer can replace our files.
  ::_exit(0);
}

}  // namespace

UpdateCommand::UpdateCommand(shell::EventLoop& loop, update::DownloadLimits limits)
    : loop_(loop), limits_(limits) {}

UpdateCommand::~UpdateCommand() = default;

void UpdateCommand::start(std::string url, std::optional<std::string> signature, FailureCallback on_failure) {
  if (busy_.exchange(true)) {
    // The bridge holds calls back until an update has answered; refuse rather than block the loop.
    loop_.post([on_failure = std::move(on_failure)] {
      on_failure("http client: another update download is still running");
    });
    return;
  }
  log_line("update download start: " + url);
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
  auto parsed = update::parse_installer_signature(signature, build::kUpdatePublicKeyBase64);
  if (auto* reason = std::get_if<std::string>(&parsed)) return fail(std::move(on_failure), kSignatureFailure + *reason);

  const std::string folder = shell::private_temp_folder_path();
  std::optional<shell::InstallerFile> file;
  const update::DownloadSink sink{
      .open = [&]() -> std::optional<std::string> {
        auto created = shell::InstallerFile::create(folder, kInstallerFileName);
        if (auto* reason = std::get_if<std::string>(&created)) return std::move(*reason);
        file.emplace(std::move(std::get<shell::InstallerFile>(created)));
        return std::nullopt;
      },
      .write = [&](std::span<const char> piece) { return file->write(piece); },
  };
  const auto download_error = update::download_installer(url, limits_, sink, stop);
  if (stop.stop_requested()) return;  // the program is ending; nobody waits for an answer
  if (download_error) return fail(std::move(on_failure), *download_error);

  // Verified through the descriptor the bytes were written with: the check sees the file as written,
  // not whatever the path might name by now.
  auto mapped = file->map_contents();
  std::optional<std::string> signature_error;
  if (auto* reason = std::get_if<std::string>(&mapped)) {
    signature_error = "the installer could not be read back: " + *reason;
  } else {
    signature_error = update::verify_installer_signature(std::get<update::InstallerSignature>(parsed),
                                                         std::get<shell::MappedBytes>(mapped).bytes());
  }
  mapped = shell::MappedBytes();
  if (signature_error) {
    file->remove();
    return fail(std::move(on_failure), kSignatureFailure + *signature_error);
  }
  // Closed before the start: a file still open for writing cannot be executed.
  if (auto reason = file->close()) return fail(std::move(on_failure), "temp write: " + *reason);

  busy_ = false;
  loop_.post([path = file->path(), on_failure = std::move(on_failure)] { hand_over_to_installer(path, on_failure); });
}

}  // namespace zelvo::host
