/*
 * Creates an installer file, fills it piece by piece and maps it for reading, all through one
 * descriptor, so a file later put at the same path is not what gets mapped. A second descriptor
 * pins the folder, and creation and removal name the file relative to it. Writing and mapping must
 * come before close(), which gives up the file's descriptor. Failures come back as text, and the
 * destructors release whatever is still held.
 */
#include "shell/posix/update_installer_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/posix/owned_fd.h"
#include "shell/posix/update_temp_folder.h"

namespace zelvo::shell {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

// The source is left null and zero, so its destructor unmaps nothing.
MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  if (this != &other) {
    if (data_ && size_ > 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data_ && size_ > 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

InstallerFile::InstallerFile(int folder_fd, int fd, std::string name, std::string path)
    : folder_fd_(folder_fd), fd_(fd), name_(std::move(name)), path_(std::move(path)) {}

InstallerFile::InstallerFile(InstallerFile&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)) {}

InstallerFile::~InstallerFile() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

std::variant<InstallerFile, std::string> InstallerFile::create(const std::string& folder, const std::string& name) {
  auto opened = open_private_folder(folder);
  if (auto* reason = std::get_if<std::string>(&opened)) return std::move(*reason);
  // Owned from here on, so an early return closes the folder.
  posix::OwnedFd folder_fd(std::get<int>(opened));

  // Unlinking removes a planted link itself; O_EXCL then refuses anything that reappears at the name.
  if (::unlinkat(folder_fd.get(), name.c_str(), 0) != 0 && errno != ENOENT) return errno_text(errno);
  posix::OwnedFd fd(::openat(folder_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (fd.get() < 0) return errno_text(errno);
  // The umask must not decide whether the installer can be started.
  if (::fchmod(fd.get(), 0700) != 0) {
    // Saved first, because unlinkat may overwrite errno.
    const int error = errno;
    ::unlinkat(folder_fd.get(), name.c_str(), 0);
    return errno_text(error);
  }
  // Ownership of both descriptors passes to the object only once no step can fail.
  return InstallerFile(folder_fd.release(), fd.release(), name, folder + "/" + name);
}

std::optional<std::string> InstallerFile::write(std::span<const char> piece) {
  while (!piece.empty()) {
    const ssize_t written = ::write(fd_, piece.data(), piece.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno_text(errno);
    if (written == 0) return std::string("the file accepted no more bytes");
    // A short write leaves a remainder: if 4 of 10 bytes were taken, the next pass writes the
    // other 6.
    piece = piece.subspan(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::variant<MappedBytes, std::string> InstallerFile::map_contents() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return errno_text(errno);
  const auto size = static_cast<std::size_t>(status.st_size);
  // mmap rejects a zero length, so an empty file gives an empty view.
  if (size == 0) return MappedBytes();
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) return errno_text(errno);
  // The view outlives the descriptor: closing the file does not unmap it.
  return MappedBytes(static_cast<const std::uint8_t*>(data), size);
}

std::optional<std::string> InstallerFile::close() {
  if (fd_ < 0) return std::nullopt;
  // The member becomes -1 whatever the outcome, so the destructor cannot close a number the system
  // may have reused.
  const int result = ::close(std::exchange(fd_, -1));
  // After close the descriptor is gone even on EINTR; only a real error is worth reporting.
  if (result != 0 && errno != EINTR) return errno_text(errno);
  return std::nullopt;
}

// Still deletes the file after close(), since the folder's descriptor stays open until
// destruction.
void InstallerFile::remove() {
  ::unlinkat(folder_fd_, name_.c_str(), 0);
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace zelvo::shell
