// The self-update made on its first use: where the downloader is a module of its own, it is loaded
// only when the user starts an update.
#pragma once

#include <functional>
#include <memory>

#include "host/update/update_runner.h"
#include "shell/result.h"

namespace zelvo::host {

class LazyUpdateRunner final : public UpdateRunner {
 public:
  using Loader = std::function<Result<std::unique_ptr<UpdateRunner>>()>;
  explicit LazyUpdateRunner(Loader load);

  // Loads the runner on the first call (a failure answers "download request failed: <reason>" and
  // is tried again on the next call), then hands the call to it.
  void start(std::string url, update::ReleaseClaim claim, std::function<void(Result<void>)> done) override;
  // Idle until the runner is loaded.
  UpdateProgress progress() const override;
  // Loads the runner as start() does.
  Result<void> verify_release_signature(std::string_view text, std::string_view signature_base64) override;

 private:
  Result<void> ensure_loaded();

  Loader load_;
  std::unique_ptr<UpdateRunner> runner_;
};

}  // namespace zelvo::host
