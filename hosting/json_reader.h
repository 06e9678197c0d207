// A one-pass reader of strict JSON for large texts: strings are taken in runs instead of byte by
// byte, so a message carrying a megabyte of text is read in about a millisecond.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "shell/result.h"

namespace zelvo::hosting {

// The value of `text`, equal to what nlohmann::json::parse makes of it, or a failure when the text is
// not JSON (RFC 8259: no comments, no trailing commas), nests arrays and objects deeper than
// `max_depth`, or holds a string that is not valid Unicode (an invalid UTF-8 byte or a lone surrogate
// escape). A key given twice keeps its last value. A raw NUL byte is an error (nlohmann's parser takes
// it for the end of the text). Never throws for any input.
Result<nlohmann::json> read_json(std::string_view text, int max_depth);

}  // namespace zelvo::hosting
