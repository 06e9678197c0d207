// The seam between the command bridge and the self-update.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/update/release_statement.h"
#include "shell/result.h"

namespace zelvo::host {

// Where an update stands, for the page's progress line.
struct UpdateProgress {
  enum class Phase { Idle, Downloading, Installing };
  Phase phase = Phase::Idle;
  std::uint64_t received = 0;  // bytes of the installer received so far
  std::uint64_t total = 0;     // the signed size, once the statement verified
  bool verified = false;       // the latest update's release statement verified
  // The verified package kept where the desktop had no application to open it; empty otherwise.
  std::string kept_package;
};

inline const char* update_phase_name(UpdateProgress::Phase phase) {
  switch (phase) {
    case UpdateProgress::Phase::Downloading:
      return "downloading";
    case UpdateProgress::Phase::Installing:
      return "installing";
    case UpdateProgress::Phase::Idle:
      break;
  }
  return "idle";
}

class UpdateRunner {
 public:
  virtual ~UpdateRunner() = default;
  // Called on the main thread. Checks the signed release statement of `claim` (refusing before any
  // download), downloads `url` off the main thread into a file that must match the statement, and
  // hands the verified installer over: where the installer replaces the running program (Windows) it
  // is started with "/S" and the process ends with code 0, with no answer; where the desktop installs
  // packages (Linux) the package is opened with the desktop's handler and `done` gets success.
  // Any failure reaches `done` later, on the main thread, as the error text. A desktop without an
  // application for packages fails with ErrorKind::no_handler and the verified package stays (see
  // UpdateProgress::kept_package).
  virtual void start(std::string url, update::ReleaseClaim claim, std::function<void(Result<void>)> done) = 0;
  // Main thread.
  virtual UpdateProgress progress() const = 0;
  // Main thread. Whether `text` carries the release key's signature (the service's origin list).
  virtual Result<void> verify_release_signature(std::string_view text, std::string_view signature_base64) {
    (void)text, (void)signature_base64;
    return failure("this build cannot check signatures");
  }
};

}  // namespace zelvo::host
