// What a bridge command answers: a JSON value, or an error text that rejects the page's promise.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace zelvo::hosting {

using CommandResult = Result<nlohmann::json>;

// Receives a command's answer exactly once, at once or later on the main thread.
using CommandReply = std::function<void(CommandResult)>;

}  // namespace zelvo::hosting
