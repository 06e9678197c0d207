#include "host/lazy_update_runner.h"

#include <utility>

namespace zelvo::host {

LazyUpdateRunner::LazyUpdateRunner(Loader load) : load_(std::move(load)) {}

void LazyUpdateRunner::start(std::string url, std::optional<std::string> signature,
                             std::function<void(std::string error)> on_failure) {
  if (!runner_) {
    Result<std::unique_ptr<UpdateRunner>> loaded = load_();
    if (!loaded || !*loaded) {
      on_failure("download request failed: " + (loaded ? std::string("the downloader is missing") : loaded.error()));
      return;
    }
    runner_ = std::move(loaded).value();
  }
  runner_->start(std::move(url), std::move(signature), std::move(on_failure));
}

}  // namespace zelvo::host
