// Which folder "show this item in the file manager" may open: only ever a real directory.
#pragma once

#include <string>

#include "shell/result.h"

namespace zelvo::shell::posix {

// The folder holding `path`, when `path` is absolute, names no "." or ".." step and that folder is a
// directory itself, not a link to one (lstat). Otherwise a text that says why it is not shown.
Result<std::string> folder_to_reveal(const std::string& path);

}  // namespace zelvo::shell::posix
