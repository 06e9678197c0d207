// Makes text from outside the program safe to put into one log entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::host {

// Control characters (C0, DEL, C1), the line and paragraph separators, the bidirectional controls
// and invalid UTF-8 bytes as visible escapes ("\n", "\x1b", "\u0085", "\u202e"), so outside text
// can neither end an entry, forge the next one, nor make a name read backwards.
std::string escaped_for_log(std::string_view text);

// The most bytes of a URL the log keeps.
inline constexpr std::size_t kMaxLoggedUrlBytes = 300;

// A URL as the log keeps it: without user name and password, its query and fragment cut off and
// replaced by "…" (they may hold tokens), then escaped as above; past kMaxLoggedUrlBytes it is cut
// and ends in "…".
std::string url_for_log(std::string_view url);

}  // namespace zelvo::host
