/*
 * Wraps an update system so that a package is opened only while the file at its path still matches
 * what was written through this wrapper. The file returned by create_installer_file hashes and
 * counts each stored piece, and its seal fixes the digest. After that, open_package reads the file
 * at the path again and compares size and digest before passing the path on. Both sides share one
 * Written record, which the returned file object keeps alive, so that object must still exist when
 * the package is opened.
 */
#include "host/update/rechecked_handover.h"

#include <utility>

#include "host/update/release_statement.h"

namespace zelvo::host::update {

// What went into one installer file, as it went in.
struct RecheckedHandover::Written {
  std::unique_ptr<shell::InstallerFile> file;
  std::uint64_t size = 0;
  Sha256 digest;
  // Empty until seal has run; open_package refuses a file without it.
  std::optional<std::array<std::uint8_t, 32>> final_digest;
};

namespace {

class CountedFile final : public shell::InstallerFile {
 public:
  explicit CountedFile(std::shared_ptr<RecheckedHandover::Written> written) : written_(std::move(written)) {}
  const std::string& path() const override { return written_->file->path(); }
  Result<void> write(std::span<const char> piece) override {
    if (auto stored = written_->file->write(piece); !stored) return stored;
    // Reached only after the piece was stored, so a failed write leaves digest and size unchanged.
    written_->digest.update(piece.data(), piece.size());
    written_->size += piece.size();
    return success();
  }
  Result<void> seal() override {
    written_->final_digest = written_->digest.finish();
    return written_->file->seal();
  }
  Result<std::span<const std::uint8_t>> contents() override { return written_->file->contents(); }
  Result<std::span<const std::uint8_t>> contents_at_path() override { return written_->file->contents_at_path(); }
  Result<void> make_executable() override { return written_->file->make_executable(); }
  Result<void> close() override { return written_->file->close(); }
  void remove() override { written_->file->remove(); }

 private:
  std::shared_ptr<RecheckedHandover::Written> written_;
};

}  // namespace

RecheckedHandover::RecheckedHandover(shell::UpdateSystem& inner) : inner_(inner) {}
RecheckedHandover::~RecheckedHandover() = default;

Result<std::unique_ptr<shell::InstallerFile>> RecheckedHandover::create_installer_file(const std::string& name) {
  auto created = inner_.create_installer_file(name);
  if (!created) return failure(created.error());
  auto written = std::make_shared<Written>();
  written->file = std::move(created).value();
  // Files of earlier updates that are gone need no entry.
  std::erase_if(written_, [](const auto& entry) { return entry.second.expired(); });
  // The entry does not own the record, and a new file at the same path takes the place of the
  // older entry.
  written_[written->file->path()] = written;
  return std::unique_ptr<shell::InstallerFile>(std::make_unique<CountedFile>(std::move(written)));
}

Result<void> RecheckedHandover::open_package(const std::string& path) {
  const auto found = written_.find(path);
  // The lock gives null once the file object is gone, and otherwise keeps the record alive during
  // the check.
  const std::shared_ptr<Written> written = found == written_.end() ? nullptr : found->second.lock();
  if (!written || !written->final_digest) return failure("the package at " + path + " was not written by this update");
  auto now = written->file->contents_at_path();
  if (!now) return failure("the package was not handed on: " + now.error());
  Sha256 digest;
  digest.update(now->data(), now->size());
  if (now->size() != written->size || digest.finish() != *written->final_digest)
    return failure("the package changed after it was verified; it was not handed on");
  return inner_.open_package(path);
}

}  // namespace zelvo::host::update
