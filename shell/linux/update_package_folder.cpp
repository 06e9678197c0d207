/*
 * Gives an update a new folder under a parent that the caller holds open, after clearing earlier
 * update folders out of it. Entries are looked up relative to open descriptors; the parent's path
 * string serves only the returned path and error texts. Clearing is best effort: its failures are
 * not reported and do not stop the new folder from being made.
 */
#include "shell/linux/update_package_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "shell/linux/posix_errors.h"
#include "shell/linux/posix_random_source.h"
#include "shell/update_folder_name.h"

namespace zelvo::shell::posix {
namespace {

using OwnedDir = OwnedPointer<DIR, ::closedir>;

// The names in the folder open as `folder`, read through a descriptor of its own.
std::vector<std::string> names_in(int folder) {
  // Collected in full before the caller deletes anything, because POSIX does not specify whether
  // readdir still returns entries removed during the scan.
  std::vector<std::string> names;
  // Opening "." gives a separate read position, and closedir later closes this descriptor instead
  // of the caller's.
  OwnedFd listing_fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing_fd) return names;
  // fdopendir takes the descriptor over only on success; until the null check has passed,
  // listing_fd must still close it.
  const OwnedDir listing(::fdopendir(listing_fd.get()));
  if (!listing) return names;
  (void)listing_fd.release();  // the listing owns it now
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

void remove_update_folder(int parent, const std::string& name) {
  struct stat status {};
  if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    ::unlinkat(parent, name.c_str(), 0);  // a link or file of the name: itself, never its target
    return;
  }
  const OwnedFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return;
  for (const std::string& entry : names_in(folder.get())) {
    if (::fstatat(folder.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode)) return;
    ::unlinkat(folder.get(), entry.c_str(), 0);
  }
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

void remove_update_package_folders(const OwnedFd& parent) {
  for (const std::string& name : names_in(parent.get())) {
    if (is_update_folder_name(name)) remove_update_folder(parent.get(), name);
  }
}

Result<std::string> make_update_package_folder(const OwnedFd& parent, const std::string& parent_path) {
  remove_update_package_folders(parent);
  PosixRandomSource random;
  // Only a name already in use leads to another draw, at most eight in all; other errors end the
  // loop at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::array<unsigned char, 8> bytes{};
    if (auto filled = random.fill(bytes); !filled) return failure(filled.error());
    const std::string name = update_folder_name(bytes);
    // mkdirat fails on a name that exists in any form, even a dangling link, so success means the
    // folder is new.
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return failure(parent_path + "/" + name + ": " + errno_text(errno));
    }
    // The umask may have taken bits off it.
    const OwnedFd made(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made || ::fchmod(made.get(), 0700) != 0) {
      const int error = errno;
      ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
      return failure(parent_path + "/" + name + ": " + errno_text(error));
    }
    return parent_path + "/" + name;
  }
  return failure("no fresh folder could be made in " + parent_path);
}

}  // namespace zelvo::shell::posix
