#include "host/lazy_update_runner.h"

#include <utility>

namespace zelvo::host {

LazyUpdateRunner::LazyUpdateRunner(Loader load) : load_(std::move(load)) {}

void LazyUpdateRunner::start(std::string url, update::ReleaseClaim claim, std::function<void(Result<void>)> done) {
  if (!runner_) {
    Result<std::unique_ptr<UpdateRunner>> loaded = load_();
    if (!loaded || !*loaded) {
      done(failure("download request failed: " + (loaded ? std::string("the downloader is missing") : loaded.error())));
      return;
    }
    runner_ = std::move(loaded).value();
  }
  runner_->start(std::move(url), std::move(claim), std::move(done));
}

UpdateProgress LazyUpdateRunner::progress() const { return runner_ ? runner_->progress() : UpdateProgress{}; }

}  // namespace zelvo::host
