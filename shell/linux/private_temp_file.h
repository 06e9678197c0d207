// Small files the desktop reads from us (the tray icon), kept in the same private folder as the update.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::shell::posix {

// Writes `bytes` as `name` in this user's private temporary folder (open_private_temp_folder: owned
// by this user, mode 0700, not a link), replacing whatever was at the name without following a
// link. The file is 0600. Returns its path.
Result<std::string> write_private_temp_file(const std::string& name, std::string_view bytes);

}  // namespace zelvo::shell::posix
