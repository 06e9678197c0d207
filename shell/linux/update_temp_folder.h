// The per-user temporary folder that receives the downloaded installer.
#pragma once

#include <string>

#include "shell/linux/owned_fd.h"
#include "shell/result.h"

namespace zelvo::shell::posix {

// $XDG_RUNTIME_DIR when set, else "zelvo-vpn-<uid>" under $TMPDIR (or /tmp).
std::string private_temp_folder_path();

// Where a fresh private folder is made when that one cannot be had: $XDG_RUNTIME_DIR when set,
// else $TMPDIR (or /tmp).
std::string private_temp_folder_base();

struct PrivateFolder {
  OwnedFd fd;  // the open folder (close-on-exec)
  std::string path;
};

// This user's private temporary folder, open: private_temp_folder_path() when it passes
// open_private_folder; otherwise (another user holds the name, its mode is not 0700, it is a link) a
// fresh "zelvo-vpn-<uid>-XXXXXX" folder made with mkdtemp under private_temp_folder_base(), the
// same one for the rest of the process while it stays private. Fails only when neither can be had.
Result<PrivateFolder> open_private_temp_folder();

// Opens `folder` as a directory (close-on-exec descriptor), creating it with mode 0700 when missing.
// Refuses a symbolic link, a folder owned by another user, or a mode other than 0700: only this
// user may be able to put files there.
Result<OwnedFd> open_private_folder(const std::string& folder);

}  // namespace zelvo::shell::posix
