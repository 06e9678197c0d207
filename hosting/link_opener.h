// The link opener's scope and the open-URL hand-over to the desktop.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::hosting {

// "*" matches any run of characters, "/" included; everything else matches itself, case-sensitively.
bool glob_matches(std::string_view pattern, std::string_view text);

// Allowed: "mailto:*", "tel:*", "http://*", "https://*", matched against the whole URL unchanged.
bool url_in_opener_scope(std::string_view url);

// "Not allowed to open url <url>".
std::string not_allowed_to_open_text(std::string_view url);

}  // namespace zelvo::hosting
