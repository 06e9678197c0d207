// What a bridge command answers: a JSON value, or an error text that rejects the page's promise.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace zelvo::hosting {

struct CommandResult {
  bool ok = true;
  nlohmann::json value;  // meaningful when ok
  std::string error;     // meaningful when !ok

  static CommandResult success(nlohmann::json value = nullptr) { return {true, std::move(value), {}}; }
  static CommandResult failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

// Receives a command's answer exactly once, at once or later on the main thread.
using CommandReply = std::function<void(CommandResult)>;

}  // namespace zelvo::hosting
