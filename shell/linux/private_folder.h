// Folders only this user may enter: the log's and the web view profile's.
#pragma once

#include <string>

#include "shell/result.h"

namespace zelvo::shell::posix {

// Creates `path` and any missing parents with mode 0700, and narrows an existing `path` of ours to
// 0700 (through a descriptor opened without following a link; a link there is left as it is).
// Refuses a `path` (or a link's target) that is not a folder or that another user owns.
Result<void> make_private_folder(const std::string& path);

}  // namespace zelvo::shell::posix
