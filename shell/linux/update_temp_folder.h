// The per-user temporary folder that receives the downloaded installer.
#pragma once

#include <string>

#include "shell/result.h"

namespace zelvo::shell::posix {

// $XDG_RUNTIME_DIR when set, else "zelvo-vpn-<uid>" under $TMPDIR (or /tmp).
std::string private_temp_folder_path();

// Opens `folder` as a directory (close-on-exec descriptor), creating it with mode 0700 when missing.
// Refuses a symbolic link, a folder owned by another user, or a mode other than 0700: only this
// user may be able to put files there.
Result<int> open_private_folder(const std::string& folder);

}  // namespace zelvo::shell::posix
