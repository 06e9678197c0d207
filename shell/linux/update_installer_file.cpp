/*
 * Creates an installer file in a folder held open by descriptor, takes its bytes in pieces, and
 * maps it read-only so its contents can be checked. Opening and unlinking the file go through the
 * folder descriptor kept since create(), so they still reach the same folder if its path is
 * renamed. seal() records the device and inode, and contents_at_path() depends on them, so it
 * needs an earlier successful seal(). Both readers share one mapping: a span they return ends with
 * the next mapping, seal(), close(), remove() or destruction.
 */
#include "shell/linux/update_installer_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"
#include "shell/linux/update_temp_folder.h"

namespace zelvo::shell::posix {

PosixInstallerFile::PosixInstallerFile(OwnedFd folder_fd, OwnedFd fd, std::string name, std::string path)
    : folder_fd_(std::move(folder_fd)), fd_(std::move(fd)), name_(std::move(name)), path_(std::move(path)) {}

PosixInstallerFile::~PosixInstallerFile() { unmap(); }

Result<std::unique_ptr<PosixInstallerFile>> PosixInstallerFile::create(const std::string& folder,
                                                                       const std::string& name) {
  auto opened = open_private_folder(folder);
  if (!opened) return failure(opened.error());
  OwnedFd folder_fd = std::move(opened).value();

  // Unlinking removes a planted link itself; O_EXCL then refuses anything that reappears at the name.
  if (::unlinkat(folder_fd.get(), name.c_str(), 0) != 0 && errno != ENOENT) return failure(errno_text(errno));
  // Opened for reading as well as writing, because contents() maps this same descriptor and mmap
  // needs read access.
  OwnedFd fd(::openat(folder_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return failure(errno_text(errno));
  // Nobody can start the bytes before their signature matched (make_executable), whatever the umask.
  if (::fchmod(fd.get(), 0600) != 0) {
    // Kept aside because unlinkat may overwrite errno.
    const int error = errno;
    ::unlinkat(folder_fd.get(), name.c_str(), 0);
    return failure(errno_text(error));
  }
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<PosixInstallerFile>(
      new PosixInstallerFile(std::move(folder_fd), std::move(fd), name, folder + "/" + name));
}

Result<std::unique_ptr<PosixInstallerFile>> PosixInstallerFile::create_in_own_folder(const std::string& folder,
                                                                                     const std::string& name) {
  auto created = create(folder, name);
  // Set only on success: when create() fails, the folder is left for the caller to deal with.
  if (created) (*created)->own_folder_ = true;
  return created;
}

Result<void> PosixInstallerFile::write(std::span<const char> piece) {
  if (!write_all(fd_.get(), std::string_view(piece.data(), piece.size()))) {
    return failure(errno == EIO ? std::string("the file accepted no more bytes") : errno_text(errno));
  }
  return success();
}

Result<void> PosixInstallerFile::seal() {
  if (!fd_) return failure("the installer file is closed");
  // The same file again, read-only: no descriptor of ours can write it any more, so it can be run.
  OwnedFd reader(::openat(folder_fd_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (reader.get() < 0) return failure(errno_text(errno));
  struct stat written {
  }, read_back{};
  if (::fstat(fd_.get(), &written) != 0 || ::fstat(reader.get(), &read_back) != 0) return failure(errno_text(errno));
  // Both numbers are needed, since inode numbers are unique only within one device.
  if (written.st_dev != read_back.st_dev || written.st_ino != read_back.st_ino) {
    return failure("the installer file was replaced while it was written");
  }
  unmap();
  // From here the kernel refuses a write() through fd_. Linux also refuses to execute a file that
  // is still open for writing, so this swap must come before the start.
  fd_ = std::move(reader);
  sealed_device_ = read_back.st_dev;
  sealed_inode_ = read_back.st_ino;
  return success();
}

Result<std::span<const std::uint8_t>> PosixInstallerFile::contents() { return map(fd_.get()); }

Result<std::span<const std::uint8_t>> PosixInstallerFile::contents_at_path() {
  // Zero is the initial value, which only seal() replaces.
  if (sealed_inode_ == 0) return failure("the installer file was not sealed");
  OwnedFd reopened(::openat(folder_fd_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!reopened) return failure(path_ + ": " + errno_text(errno));
  struct stat status {};
  if (::fstat(reopened.get(), &status) != 0) return failure(errno_text(errno));
  if (!S_ISREG(status.st_mode) || status.st_dev != sealed_device_ || status.st_ino != sealed_inode_)
    return failure(path_ + " is no longer the file that was verified");
  // Reached only after the identity check, so a refused file leaves the earlier mapping and its
  // span usable.
  unmap();
  reopened_ = std::move(reopened);
  return map(reopened_.get());
}

Result<std::span<const std::uint8_t>> PosixInstallerFile::map(int fd) {
  unmap();
  struct stat status {};
  if (::fstat(fd, &status) != 0) return failure(errno_text(errno));
  const auto size = static_cast<std::size_t>(status.st_size);
  // mmap rejects a length of zero, so an empty file gives an empty span with nothing mapped.
  if (size == 0) return std::span<const std::uint8_t>();
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return failure(errno_text(errno));
  mapped_ = static_cast<const std::uint8_t*>(data);
  mapped_size_ = size;
  return std::span<const std::uint8_t>(mapped_, mapped_size_);
}

void PosixInstallerFile::unmap() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(mapped_), mapped_size_);
  mapped_ = nullptr;
  mapped_size_ = 0;
}

Result<void> PosixInstallerFile::make_executable() {
  if (!fd_) return failure("the installer file is closed");
  // fchmod depends on owning the file, not on write access, so it also works on the read-only
  // descriptor left by seal().
  if (::fchmod(fd_.get(), 0700) != 0) return failure(errno_text(errno));
  return success();
}

Result<void> PosixInstallerFile::close() {
  unmap();
  // folder_fd_ stays open, which is what lets contents_at_path() and remove() work after this.
  reopened_.reset();
  if (!fd_) return success();
  const int result = close_reporting(fd_);
  // After close the descriptor is gone even on EINTR; only a real error is worth reporting.
  if (result != 0 && errno != EINTR) return failure(errno_text(errno));
  return success();
}

void PosixInstallerFile::remove() {
  unmap();
  ::unlinkat(folder_fd_.get(), name_.c_str(), 0);
  fd_.reset();
  reopened_.reset();
  // Cuts the file name off: "/run/a/pkg/setup" gives "/run/a/pkg". rmdir takes only an empty
  // folder, so the file must be unlinked first, and a folder with anything else in it stays.
  if (own_folder_) ::rmdir(path_.substr(0, path_.rfind('/')).c_str());
}

}  // namespace zelvo::shell::posix
