// The installer file in the private temporary folder, kept open from creation to verification.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <sys/types.h>

#include "shell/linux/owned_fd.h"
#include "shell/update_system.h"

namespace zelvo::shell::posix {

class PosixInstallerFile final : public InstallerFile {
 public:
  // Makes `name` in `folder` a new empty file of mode 0600 (this user's, not executable). Whatever
  // was there is removed first: an old file, or a symbolic link (never followed; its target stays as
  // it is). `folder` must be private to this user (see open_private_folder).
  static Result<std::unique_ptr<PosixInstallerFile>> create(const std::string& folder, const std::string& name);
  // The same in a folder made for this file alone (see make_update_package_folder), removed with it.
  static Result<std::unique_ptr<PosixInstallerFile>> create_in_own_folder(const std::string& folder,
                                                                          const std::string& name);

  ~PosixInstallerFile() override;
  PosixInstallerFile(const PosixInstallerFile&) = delete;
  PosixInstallerFile& operator=(const PosixInstallerFile&) = delete;

  const std::string& path() const override { return path_; }
  Result<void> write(std::span<const char> piece) override;
  // Trades the writing descriptor for a read-only one of the same file (refusing another file at the
  // name), so the file can be started while it is still held.
  Result<void> seal() override;
  // Maps the file read-only through the descriptor it was written with.
  Result<std::span<const std::uint8_t>> contents() override;
  // The file now at the path, opened anew without following a link and refused unless it is the very
  // file that was sealed (not another one put at its name). Also after close().
  Result<std::span<const std::uint8_t>> contents_at_path() override;
  // Mode 0700: this user may start it.
  Result<void> make_executable() override;
  Result<void> close() override;
  void remove() override;

 private:
  PosixInstallerFile(OwnedFd folder_fd, OwnedFd fd, std::string name, std::string path);
  Result<std::span<const std::uint8_t>> map(int fd);
  void unmap();

  OwnedFd folder_fd_;
  bool own_folder_ = false;  // the folder was made for this file and goes with it
  dev_t sealed_device_ = 0;  // the sealed file's identity
  ino_t sealed_inode_ = 0;
  OwnedFd reopened_;  // the file as contents_at_path found it
  OwnedFd fd_;
  std::string name_;
  std::string path_;
  const std::uint8_t* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
};

}  // namespace zelvo::shell::posix
