/*
 * Turns a command's JSON arguments into typed values or refusal texts. Each reader looks its key
 * up through find, tests the JSON type, then copies the value out or builds a failure. Those
 * failures all pass through invalid_argument, which gives them one wording and one error kind. The
 * free functions offer the same wording and number rule without a reader.
 */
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

// Scalars are shown with their value, arrays and objects by kind alone, so the text stays short
// however large they are.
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
    // Dumping as JSON adds the quotes and escapes. dump throws on broken UTF-8, so the prefix must
    // end on a character boundary, as bounded_prefix ensures.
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
// A null JSON value with static lifetime, so args_ has a valid target when the arguments are not
// an object.
const nlohmann::json kNoArguments;
}  // namespace

Failure invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
  return failure(invalid_args_text(key, command, reason), ErrorKind::invalid_arguments);
}

std::optional<std::uint64_t> whole_number(const nlohmann::json& value) {
  // Must come before the signed test: is_number_integer is true for unsigned values too, and one
  // above the int64 maximum would read as negative there.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  // A float that is a whole number (JSON does not tell 5 from 5.0) counts as that number.
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The bound is 2^53, past which a double cannot hold every whole number; testing the range
    // first also keeps the cast defined. 5.0 casts to 5 and compares equal, so it gives 5; 5.5
    // also casts to 5, differs, and gives nothing.
    if (number >= 0 && number < 9007199254740992.0 &&
        number == static_cast<double>(static_cast<std::uint64_t>(number))) {
      return static_cast<std::uint64_t>(number);
    }
  }
  return std::nullopt;
}

CommandArguments::CommandArguments(std::string_view command, const nlohmann::json& args)
    : command_(command), args_(args.is_object() ? &args : &kNoArguments) {}

// A key holding null is returned, not treated as absent: the optional readers test for null
// themselves, while the required ones refuse it as a wrong type.
const nlohmann::json* CommandArguments::find(std::string_view key) const {
  if (!args_->is_object()) return nullptr;
  auto found = args_->find(key);
  return found == args_->end() ? nullptr : &*found;
}

Failure CommandArguments::refusal(std::string_view key, std::string_view reason) const {
  return invalid_argument(command_, key, reason);
}

Failure CommandArguments::missing(std::string_view key) const {
  return refusal(key, missing_key_reason(command_, key));
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return reason;
}

Failure CommandArguments::wrong_type(std::string_view key, const nlohmann::json& value,
                                     std::string_view expected) const {
  return refusal(key, wrong_type_reason(value, expected));
}

Result<bool> CommandArguments::required_bool(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return wrong_type(key, *value, "a boolean");
  return value->get<bool>();
}

Result<std::string> CommandArguments::required_string(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_string()) return wrong_type(key, *value, "a string");
  return value->get<std::string>();
}

// Both -1 and 2.5 are refused, the first as "invalid type: integer `-1`, expected u64".
Result<std::optional<std::uint64_t>> CommandArguments::optional_unsigned(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::uint64_t>();
  if (const auto number = whole_number(*value)) return number;
  return wrong_type(key, *value, "u64");
}

Result<std::optional<std::string>> CommandArguments::optional_string(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrong_type(key, *value, "a string");
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace zelvo::hosting
