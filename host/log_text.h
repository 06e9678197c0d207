// Makes text from outside the program safe to put into one log entry.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::host {

// Control characters (C0, DEL, C1) and invalid UTF-8 bytes as visible escapes ("\n", "\x1b",
// "\u0085"), so outside text can neither end an entry nor forge the next one.
std::string escaped_for_log(std::string_view text);

// A URL as the log keeps it: without user name and password, its query and fragment cut off and
// replaced by "…" (they may hold tokens), then escaped as above.
std::string url_for_log(std::string_view url);

}  // namespace zelvo::host
