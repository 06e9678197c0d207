// The page's policy as served: the fixed rules, with connect-src naming every service origin the page
// may call (the built-in ones first, then those of a verified origin list) and no other.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace zelvo::hosting {

// The build's own origins: the API base, then the mirrors.
std::vector<std::string> built_in_service_origins();

// The built-in origins followed by `extra` ones not already among them.
std::vector<std::string> service_origins_with(std::span<const std::string> extra);

// `policy` with each of `origins` added to its connect-src.
std::string policy_allowing(std::string_view policy, std::span<const std::string> origins);

}  // namespace zelvo::hosting
