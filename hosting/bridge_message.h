// Reads one bridge message's text into JSON within fixed bounds, before anything else looks at it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::hosting {

// The page's own calls stay far below both.
inline constexpr std::size_t kMaxBridgeMessageBytes = 1024 * 1024;
inline constexpr int kMaxBridgeMessageDepth = 64;

// The message read whole, or why it could not be (for a note or an answer). Nothing is copied or
// parsed when the text is over the size cap.
Result<nlohmann::json> read_bridge_message(std::string_view text);

// For a message read_bridge_message refused: what can still be made out of it (its key and id, with
// the unreadable parts replaced or left out), so a caller that holds the right key gets a clear
// answer; null when nothing can (not JSON at all, or over the size cap).
nlohmann::json legible_part_of_bridge_message(std::string_view text);

// Deepest nesting of arrays and objects in JSON text (brackets inside strings do not count); stops
// counting once past `limit` and returns limit + 1.
int json_nesting_depth(std::string_view text, int limit);

// `text` itself when at most `max_bytes` long, else its first bytes up to a UTF-8 boundary and "…".
std::string bounded_prefix(std::string_view text, std::size_t max_bytes = 200);

}  // namespace zelvo::hosting
