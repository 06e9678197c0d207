/*
 * Derives an item's parent folder from the path's text, then asks the file system only about that
 * folder, so the item itself need not exist.
 */
#include "shell/linux/reveal_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {

Result<std::string> folder_to_reveal(const std::string& path) {
  const std::string refused = "Cannot show " + path + " in its folder: ";
  if (path.empty() || path.front() != '/') return failure(refused + "the path is not absolute");
  // C calls stop at a NUL, so lstat would check a shorter path than the string returned.
  if (path.find('\0') != std::string::npos) return failure(refused + "the path holds a NUL byte");
  std::string item = path;
  while (item.size() > 1 && item.back() == '/') item.pop_back();
  // Whole steps are compared: /a/../b is refused at its second step, while a name such as
  // "..cache" passes.
  for (std::size_t start = 1; start <= item.size();) {
    const std::size_t end = std::min(item.find('/', start), item.size());
    const std::string_view step = std::string_view(item).substr(start, end - start);
    if (step == "." || step == "..") return failure(refused + "the path has a \".\" or \"..\" step");
    start = end + 1;
  }
  // /home/a/file gives /home/a; in /file the last slash is at 0, and cutting there would leave
  // nothing, so "/" is used.
  const std::size_t last = item.find_last_of('/');
  if (item == "/") return failure(refused + "the root has no folder");
  const std::string folder = last == 0 ? std::string("/") : item.substr(0, last);

  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return failure(refused + folder + ": " + errno_text(errno));
  if (S_ISLNK(status.st_mode)) return failure(refused + folder + " is a symbolic link, not a folder");
  if (!S_ISDIR(status.st_mode)) return failure(refused + folder + " is not a folder");
  return folder;
}

}  // namespace zelvo::shell::posix
