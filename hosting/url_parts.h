// Small, strict readers of URL parts that the bridge and the new-window handling decide on.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::hosting {

// The scheme in lower case (URL schemes are case-insensitive), or empty when the text does not
// start with ALPHA *(ALPHA / DIGIT / "+" / "-" / ".") followed by ":".
std::string url_scheme_lower(std::string_view url);

// "<scheme>://<authority>" of a hierarchical URL (e.g. "zelvo://localhost" for
// "zelvo://localhost/index.html"), or empty when the URL has no "//" authority.
std::string url_origin(std::string_view url);

}  // namespace zelvo::hosting
