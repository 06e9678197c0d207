#include "host/update/release_bound_writer.h"

#include <utility>

namespace zelvo::host::update {

ReleaseBoundWriter::ReleaseBoundWriter(const VerifiedRelease& release, Store store)
    : release_(release), store_(std::move(store)) {}

Result<void> ReleaseBoundWriter::write(std::span<const char> piece) {
  if (piece.size() > release_.size - written_) {
    mismatch_ = "the download is larger than the signed size of " + std::to_string(release_.size) + " bytes";
    return failure(*mismatch_);
  }
  if (auto stored = store_(piece); !stored) return stored;
  digest_.update(piece.data(), piece.size());
  written_ += piece.size();
  return success();
}

std::optional<std::string> ReleaseBoundWriter::refusal_at_end() {
  if (mismatch_) return mismatch_;
  if (written_ != release_.size) {
    return "the download has " + std::to_string(written_) + " bytes, the signed size is " +
           std::to_string(release_.size);
  }
  if (digest_.finish() != release_.sha256) return "the download's SHA-256 does not match the signed one";
  return std::nullopt;
}

}  // namespace zelvo::host::update
