// Reads a command's arguments by key, with the bridge's argument error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvo::hosting {

// Thrown by CommandArguments; what() is the whole text the page receives:
// "invalid args `<key>` for command `<name>`: <reason>".
class InvalidArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandArguments {
 public:
  // `args` may be null (no arguments given); anything but an object counts as holding no keys.
  // Reads `args` in place (a call's arguments may be large): it must outlive this reader.
  CommandArguments(std::string command, const nlohmann::json& args);
  CommandArguments(std::string command, nlohmann::json&& args) = delete;

  bool required_bool(std::string_view key) const;
  std::string required_string(std::string_view key) const;
  // A missing key or null gives nothing; another type is refused.
  std::optional<std::string> optional_string(std::string_view key) const;
  // A missing key or null gives nothing; anything but a whole number from 0 up is refused.
  std::optional<std::uint64_t> optional_unsigned(std::string_view key) const;

 private:
  const nlohmann::json& required(std::string_view key) const;
  [[noreturn]] void wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

  std::string command_;
  const nlohmann::json* args_;  // an object, or null
};

// The JSON reader's description of a value of the wrong type,
// e.g. "invalid type: string \"yes\", expected a boolean".
std::string wrong_type_reason(const nlohmann::json& value, std::string_view expected);

}  // namespace zelvo::hosting
