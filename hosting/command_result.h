// What a bridge command answers: a JSON value, or a failure that rejects the page's promise with its
// text and its stable code.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace zelvo::hosting {

using CommandResult = Result<nlohmann::json>;

// The code a failure answer carries beside its text: the page decides by it, never by the text.
constexpr std::string_view error_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_allowed:
      return "not_allowed";
    case ErrorKind::not_found:
      return "not_found";
    case ErrorKind::invalid_arguments:
      return "invalid_args";
    case ErrorKind::unreadable_call:
      return "unreadable_call";
    case ErrorKind::update_refused:
      return "update_refused";
    case ErrorKind::origins_refused:
      return "origins_refused";
    case ErrorKind::too_large:
      return "too_large";
    case ErrorKind::no_handler:
      return "no_handler";
    case ErrorKind::runtime_missing:
      return "runtime_missing";
    case ErrorKind::proxy_refused:
      return "proxy_refused";
    case ErrorKind::failed:
      break;
  }
  return "failed";
}

// Receives a command's answer exactly once, at once or later on the main thread.
using CommandReply = std::function<void(CommandResult)>;

}  // namespace zelvo::hosting
