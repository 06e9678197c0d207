#include "hosting/command_arguments.h"

#include <utility>

#include "hosting/bridge_message.h"

namespace zelvo::hosting {

namespace {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

}  // namespace

std::string wrong_type_reason(const nlohmann::json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      found = "null";
      break;
    case nlohmann::json::value_t::boolean:
      found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      found = "integer `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::number_float:
      found = "floating point `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::string:
      // A long text is quoted by its beginning only.
      found = "string " + nlohmann::json(bounded_prefix(value.get_ref<const std::string&>())).dump();
      break;
    case nlohmann::json::value_t::array:
      found = "sequence";
      break;
    case nlohmann::json::value_t::object:
      found = "map";
      break;
    default:
      found = "value";
      break;
  }
  std::string reason = "invalid type: ";
  reason.append(found).append(", expected ").append(expected);
  return reason;
}

namespace {
const nlohmann::json kNoArguments;
}  // namespace

CommandArguments::CommandArguments(std::string command, const nlohmann::json& args)
    : command_(std::move(command)), args_(args.is_object() ? &args : &kNoArguments) {}

const nlohmann::json& CommandArguments::required(std::string_view key) const {
  if (args_->is_object()) {
    auto found = args_->find(key);
    if (found != args_->end()) return *found;
  }
  std::string reason = "command ";
  reason.append(command_).append(" missing required key ").append(key);
  throw InvalidArguments(invalid_args_text(key, command_, reason));
}

void CommandArguments::wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
  throw InvalidArguments(invalid_args_text(key, command_, wrong_type_reason(value, expected)));
}

bool CommandArguments::required_bool(std::string_view key) const {
  const auto& value = required(key);
  if (!value.is_boolean()) wrong_type(key, value, "a boolean");
  return value.get<bool>();
}

std::string CommandArguments::required_string(std::string_view key) const {
  const auto& value = required(key);
  if (!value.is_string()) wrong_type(key, value, "a string");
  return value.get<std::string>();
}

std::optional<std::uint64_t> CommandArguments::optional_unsigned(std::string_view key) const {
  if (!args_->is_object()) return std::nullopt;
  auto found = args_->find(key);
  if (found == args_->end() || found->is_null()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  // A float that is a whole number (JSON does not tell 5 from 5.0) counts as that number.
  if (found->is_number_float()) {
    const double value = found->get<double>();
    if (value >= 0 && value < 9007199254740992.0 && value == static_cast<double>(static_cast<std::uint64_t>(value))) {
      return static_cast<std::uint64_t>(value);
    }
  }
  wrong_type(key, *found, "u64");
}

std::optional<std::string> CommandArguments::optional_string(std::string_view key) const {
  if (!args_->is_object()) return std::nullopt;
  auto found = args_->find(key);
  if (found == args_->end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) wrong_type(key, *found, "a string");
  return found->get<std::string>();
}

}  // namespace zelvo::hosting
