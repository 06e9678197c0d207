#include "shell/linux/update_temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {
namespace {

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string private_temp_folder_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = (tmp && *tmp) ? tmp : "/tmp";
  return base + "/zelvo-vpn-" + std::to_string(::geteuid());
}

std::string private_temp_folder_base() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

Result<PrivateFolder> open_private_temp_folder() {
  const std::string fixed = private_temp_folder_path();
  auto opened = open_private_folder(fixed);
  if (opened) return PrivateFolder{std::move(opened).value(), fixed};

  // The fixed name is not ours to use (another user made it first, or it is open to others): a
  // folder of a name nobody can guess ahead, which mkdtemp makes 0700 and ours.
  static std::string fresh;  // main thread only, like every caller
  const std::string base = private_temp_folder_base();
  if (!fresh.empty() && fresh.starts_with(base + "/")) {
    if (auto again = open_private_folder(fresh)) return PrivateFolder{std::move(again).value(), fresh};
  }
  std::string pattern = base + "/zelvo-vpn-" + std::to_string(::geteuid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return failure(opened.error() + "; no private folder could be made under " + base + ": " + errno_text(errno));
  auto made = open_private_folder(pattern);
  if (!made) return failure(opened.error() + "; " + made.error());
  std::fprintf(stderr, "zelvo-vpn: %s; using %s instead\n", opened.error().c_str(), pattern.c_str());
  fresh = pattern;
  return PrivateFolder{std::move(made).value(), fresh};
}

Result<OwnedFd> open_private_folder(const std::string& folder) {
  const bool created = ::mkdir(folder.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) return failure(folder + ": " + errno_text(errno));

  struct stat link_status {};
  if (::lstat(folder.c_str(), &link_status) != 0) return failure(folder + ": " + errno_text(errno));
  if (S_ISLNK(link_status.st_mode)) return failure(folder + " is a symbolic link, not a private folder");

  OwnedFd owned(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const int fd = owned.get();
  if (fd < 0) return failure(folder + ": " + errno_text(errno));
  // The umask may have taken bits off a folder made just now.
  if (created) ::fchmod(fd, 0700);

  // Judged on the opened folder itself, so a swap after the checks above changes nothing.
  struct stat status {};
  std::string refusal;
  if (::fstat(fd, &status) != 0) {
    refusal = folder + ": " + errno_text(errno);
  } else if (status.st_uid != ::geteuid()) {
    refusal = folder + " belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  } else if ((status.st_mode & 07777) != 0700) {
    refusal = folder + " has mode " + mode_text(status.st_mode) + ", not 0700";
  }
  if (!refusal.empty()) return failure(refusal);
  return owned;
}

}  // namespace zelvo::shell::posix
