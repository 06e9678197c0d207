// The commands the page can call, as one table: each row names a command, the arguments it takes
// and the handler that answers it. The bridge looks a call's name up here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosting/command_result.h"

namespace zelvo::hosting {

enum class ArgumentType {
  boolean,
  text,
  whole_number,  // 0 up; a float that is a whole number counts as that number
  list,
};

// One argument a command reads by key. Keys no rule names are ignored.
struct ArgumentRule {
  std::string_view key;
  ArgumentType type;
  bool required = false;
  std::size_t limit = 0;  // text: most bytes; list: most entries; 0: no limit
};

inline constexpr bool kRequired = true;

// One call whose arguments passed its row's rules: each accessor answers at once, with the key's
// value, or nothing (false, "", empty) where an optional key was left out.
class CommandCall {
 public:
  CommandCall(const nlohmann::json& args, std::string window) : args_(args), window_(std::move(window)) {}

  bool flag(std::string_view key) const;
  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::uint64_t> optional_number(std::string_view key) const;
  const nlohmann::json& list(std::string_view key) const;  // an array
  // The label of the window that called.
  const std::string& window() const { return window_; }

 private:
  const nlohmann::json* find(std::string_view key) const;

  const nlohmann::json& args_;
  std::string window_;
};

// Answers through `reply` exactly once, at once or later on the main thread.
using CommandHandler = std::function<void(const CommandCall& call, CommandReply reply)>;

struct CommandRow {
  std::string_view name;  // exact and case-sensitive; platform operations are "plugin:<group>|<operation>"
  std::vector<ArgumentRule> arguments;
  CommandHandler handler;
};

class CommandTable {
 public:
  explicit CommandTable(std::vector<CommandRow> rows);

  // The row named exactly `name`, or null.
  const CommandRow* find(std::string_view name) const;
  const std::vector<CommandRow>& rows() const { return rows_; }

  // Checks `args` against the row's rules (a refusal is answered as an invalid_arguments failure and
  // the handler is not called), then runs the handler. `args` must outlive the handler's call.
  static void run(const CommandRow& row, const nlohmann::json& args, std::string window, CommandReply reply);

 private:
  std::vector<CommandRow> rows_;
};

// The first refusal of `args` under `row`'s rules, in the rules' order: for each key its presence
// and type, then its limit.
Result<void> check_arguments(const CommandRow& row, const nlohmann::json& args);

}  // namespace zelvo::hosting
