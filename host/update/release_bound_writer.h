// The download's writer bound to a verified release statement: nothing past the signed size reaches
// the file, the digest follows every piece stored, and the end holds the whole against the statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/update/release_statement.h"
#include "shell/result.h"

namespace zelvo::host::update {

class ReleaseBoundWriter {
 public:
  // `store` appends a piece to the installer file.
  using Store = std::function<Result<void>(std::span<const char> piece)>;
  ReleaseBoundWriter(const VerifiedRelease& release, Store store);

  // Stores the piece and adds it to the digest; a piece that would pass the signed size is refused
  // (and remembered as the mismatch) before anything of it is stored.
  Result<void> write(std::span<const char> piece);
  // Set once a write went past the signed size: why the download is not the release.
  const std::optional<std::string>& mismatch() const { return mismatch_; }
  std::uint64_t written() const { return written_; }
  // After the last piece: the reason the bytes stored are not the release (size, then SHA-256), or
  // nothing when they are. Called once.
  std::optional<std::string> refusal_at_end();

 private:
  const VerifiedRelease& release_;
  Store store_;
  Sha256 digest_;
  std::uint64_t written_ = 0;
  std::optional<std::string> mismatch_;
};

}  // namespace zelvo::host::update
