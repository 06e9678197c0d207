// Reads a command's arguments by key, with the bridge's argument error texts. A refusal is a
// failure of the kind invalid_arguments whose text is the whole text the page receives:
// "invalid args `<key>` for command `<name>`: <reason>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace zelvo::hosting {

class CommandArguments {
 public:
  // `args` may be null (no arguments given); anything but an object counts as holding no keys.
  // Reads `args` in place (a call's arguments may be large): it must outlive this reader.
  CommandArguments(std::string_view command, const nlohmann::json& args);
  CommandArguments(std::string_view command, nlohmann::json&& args) = delete;

  Result<bool> required_bool(std::string_view key) const;
  Result<std::string> required_string(std::string_view key) const;
  // A missing key or null gives nothing; another type is refused.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // A missing key or null gives nothing; anything but a whole number from 0 up is refused.
  Result<std::optional<std::uint64_t>> optional_unsigned(std::string_view key) const;

  // The refusal of `key` for this command with `reason`.
  Failure refusal(std::string_view key, std::string_view reason) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  Failure missing(std::string_view key) const;
  Failure wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

  std::string_view command_;
  const nlohmann::json* args_;  // an object, or null
};

// The refusal of `key` for `command` with `reason`.
Failure invalid_argument(std::string_view command, std::string_view key, std::string_view reason);

// "command <name> missing required key <key>".
std::string missing_key_reason(std::string_view command, std::string_view key);

// The JSON reader's description of a value of the wrong type,
// e.g. "invalid type: string \"yes\", expected a boolean".
std::string wrong_type_reason(const nlohmann::json& value, std::string_view expected);

// A whole number from 0 up held by `value` (an integer, or a float with no fraction), or nothing.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value);

}  // namespace zelvo::hosting
