/*
 * Puts off building the real update runner until a call needs it, then forwards to it. start and
 * verify_release_signature both go through ensure_loaded first; progress only looks at what is
 * already there.
 */
#include "host/lazy_update_runner.h"

#include <utility>

namespace zelvo::host {

LazyUpdateRunner::LazyUpdateRunner(Loader load) : load_(std::move(load)) {}

Result<void> LazyUpdateRunner::ensure_loaded() {
  if (runner_) return success();
  Result<std::unique_ptr<UpdateRunner>> loaded = load_();
  if (!loaded) return loaded.failure();
  // The loader can succeed and still give a null pointer. Refusing it here lets callers
  // dereference runner_ after any success.
  if (!*loaded) return failure("the downloader is missing");
  runner_ = std::move(loaded).value();
  return success();
}

void LazyUpdateRunner::start(std::string url, update::ReleaseClaim claim, std::function<void(Result<void>)> done) {
  if (const Result<void> loaded = ensure_loaded(); !loaded) {
    // On this path `done` runs before start returns.
    done(failure("download request failed: " + loaded.error()));
    return;
  }
  runner_->start(std::move(url), std::move(claim), std::move(done));
}

Result<void> LazyUpdateRunner::verify_release_signature(std::string_view text, std::string_view signature_base64) {
  if (const Result<void> loaded = ensure_loaded(); !loaded)
    return failure("the verifier is missing: " + loaded.error());
  return runner_->verify_release_signature(text, signature_base64);
}

UpdateProgress LazyUpdateRunner::progress() const { return runner_ ? runner_->progress() : UpdateProgress{}; }

}  // namespace zelvo::host
