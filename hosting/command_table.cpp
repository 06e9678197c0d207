/*
 * Looks commands up by name and runs them behind an argument check. CommandTable::run tests the
 * arguments against the row's rules and calls the handler only when they all pass; otherwise the
 * reply gets the first refusal. The CommandCall readers a handler then uses refuse nothing: a
 * missing or mistyped value reads as empty, so a row's rules are where bad input is reported.
 */
#include "hosting/command_table.h"

#include <utility>

#include "hosting/command_arguments.h"

namespace zelvo::hosting {

namespace {

const nlohmann::json kNothing;
// Static, so CommandCall::list can return a reference to it.
const nlohmann::json kEmptyList = nlohmann::json::array();

std::string_view expected_type(ArgumentType type) {
  switch (type) {
    case ArgumentType::boolean:
      return "a boolean";
    case ArgumentType::text:
      return "a string";
    case ArgumentType::whole_number:
      return "u64";
    case ArgumentType::list:
      return "a sequence";
  }
  return "a value";
}

bool has_type(const nlohmann::json& value, ArgumentType type) {
  switch (type) {
    case ArgumentType::boolean:
      return value.is_boolean();
    case ArgumentType::text:
      return value.is_string();
    case ArgumentType::whole_number:
      // The same test optional_number reads with, so a number that passes here, 5.0 included, is
      // also readable by the handler.
      return whole_number(value).has_value();
    case ArgumentType::list:
      return value.is_array();
  }
  return false;
}

// Tests run in the order absence, null, type, size; the size tests rely on the type already being
// right.
Result<void> check_rule(std::string_view command, const ArgumentRule& rule, const nlohmann::json& args) {
  const auto found = args.is_object() ? args.find(rule.key) : args.end();
  const bool present = args.is_object() && found != args.end();
  if (!present) {
    if (!rule.required) return success();
    // A list's absence reads as serde's missing field, the others' as the bridge's missing key.
    const std::string reason = rule.type == ArgumentType::list ? "missing field `" + std::string(rule.key) + "`"
                                                               : missing_key_reason(command, rule.key);
    return invalid_argument(command, rule.key, reason);
  }
  const nlohmann::json& value = *found;
  // An optional key given as null counts as left out; a required one must have its type.
  if (value.is_null() && !rule.required) return success();
  if (!has_type(value, rule.type))
    return invalid_argument(command, rule.key, wrong_type_reason(value, expected_type(rule.type)));
  // Zero means no limit. The limit itself is allowed: with 200, a text of 200 bytes passes and 201
  // is refused. Limits on booleans and numbers have no effect.
  if (rule.limit == 0) return success();
  if (rule.type == ArgumentType::text && value.get_ref<const std::string&>().size() > rule.limit)
    return invalid_argument(command, rule.key, "longer than " + std::to_string(rule.limit) + " bytes");
  if (rule.type == ArgumentType::list && value.size() > rule.limit)
    return invalid_argument(command, rule.key, "more than " + std::to_string(rule.limit) + " entries");
  return success();
}

}  // namespace

// Stops at the first rule that fails, in row order. Keys without a rule are not looked at, so they
// pass unreported.
Result<void> check_arguments(const CommandRow& row, const nlohmann::json& args) {
  for (const ArgumentRule& rule : row.arguments)
    if (auto checked = check_rule(row.name, rule, args); !checked) return checked;
  return success();
}

// Null counts as absent here, unlike in CommandArguments::find.
const nlohmann::json* CommandCall::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto found = args_.find(key);
  return found == args_.end() || found->is_null() ? nullptr : &*found;
}

bool CommandCall::flag(std::string_view key) const {
  const nlohmann::json* value = find(key);
  return value && value->is_boolean() && value->get<bool>();
}

// Missing and empty texts look the same here; optional_text tells them apart.
std::string CommandCall::text(std::string_view key) const { return optional_text(key).value_or(""); }

std::optional<std::string> CommandCall::optional_text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint64_t> CommandCall::optional_number(std::string_view key) const {
  const nlohmann::json* value = find(key);
  return value ? whole_number(*value) : std::nullopt;
}

// The result refers into the call's arguments or to the shared empty list, so it must not be kept
// beyond those arguments.
const nlohmann::json& CommandCall::list(std::string_view key) const {
  const nlohmann::json* value = find(key);
  return value && value->is_array() ? *value : kEmptyList;
}

CommandTable::CommandTable(std::vector<CommandRow> rows) : rows_(std::move(rows)) {}

// The first row with the name wins. The pointer leads into rows_ and is valid only as long as the
// table's rows stay in place.
const CommandRow* CommandTable::find(std::string_view name) const {
  for (const CommandRow& row : rows_)
    if (row.name == name) return &row;
  return nullptr;
}

// A refusal is answered before run returns. Arguments that are not an object reach the handler as
// null, and only if no rule requires a key.
void CommandTable::run(const CommandRow& row, const nlohmann::json& args, std::string window, CommandReply reply) {
  if (auto checked = check_arguments(row, args); !checked) return reply(checked.failure());
  row.handler(CommandCall(args.is_object() ? args : kNothing, std::move(window)), std::move(reply));
}

}  // namespace zelvo::hosting
