// Standard reason phrases of HTTP status codes.
#pragma once

#include <optional>
#include <string_view>

namespace zelvo::host::update {

// The registered reason phrase of `status` ("Not Found" for 404), or nothing for an unregistered code.
std::optional<std::string_view> standard_reason_phrase(long status);

}  // namespace zelvo::host::update
