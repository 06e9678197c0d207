// The folder of one update's package: made fresh for each update inside this user's private
// temporary folder, so nothing but the package is ever in it.
#pragma once

#include <string>

#include "shell/linux/owned_fd.h"
#include "shell/result.h"

namespace zelvo::shell::posix {

// Makes "zelvo-update-<16 hex digits>" in the private folder open as `parent` (at `parent_path`):
// new, mode 0700 whatever the umask, this user's. Earlier updates' folders there go first (their
// packages have long been handed on). Returns the new folder's path.
Result<std::string> make_update_package_folder(const OwnedFd& parent, const std::string& parent_path);

// Removes the update folders in `parent` (by their name only; a link of that name is removed, never
// followed), with the files in them. A folder holding anything but files is left as it is.
void remove_update_package_folders(const OwnedFd& parent);

}  // namespace zelvo::shell::posix
