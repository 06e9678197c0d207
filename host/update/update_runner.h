// The seam between the command bridge and the self-update.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zelvo::host {

class UpdateRunner {
 public:
  virtual ~UpdateRunner() = default;
  // Called on the main thread. Downloads the installer off the main thread, verifies it against
  // `signature` (Base64 Ed25519), starts it with "/S" and ends the process with code 0: no answer
  // on success. On any failure `on_failure` runs later on the main thread with the error text.
  virtual void start(std::string url, std::optional<std::string> signature,
                     std::function<void(std::string error)> on_failure) = 0;
};

}  // namespace zelvo::host
