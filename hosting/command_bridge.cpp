#include "hosting/command_bridge.h"

#include <iostream>
#include <utility>

#include "hosting/bridge_message.h"
#include "hosting/capability.h"

namespace zelvo::hosting {

namespace {

// Compares in time independent of where the texts differ, so the key cannot be guessed piecewise.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string not_allowed_text(const std::string& name) {
  return "Command " + bounded_prefix(name) + " not allowed by ACL";
}
std::string not_found_text(const std::string& name) { return "Command " + bounded_prefix(name) + " not found"; }

constexpr auto kNotePause = std::chrono::seconds(1);

}  // namespace

// Success resolves the page's promise with the value; a failure rejects it with the text and the code.
void CommandBridge::Answer::send(const CommandResult& result) {
  if (!reply) return;
  nlohmann::json answer{{"id", id}, {"ok", result.ok()}};
  if (result) {
    answer["value"] = result.value();
  } else {
    answer["code"] = error_code(result.kind());
    answer["error"] = result.error();
  }
  std::unique_ptr<shell::BridgeReply> once = std::move(reply);
  once->send(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CommandBridge::CommandBridge(std::string run_key, const CommandTable& commands, std::function<Clock::time_point()> now)
    : run_key_(std::move(run_key)), commands_(commands), now_(std::move(now)) {}

bool CommandBridge::key_matches(const nlohmann::json& message) const {
  if (!message.is_object()) return false;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return false;
  return same_secret(key->get_ref<const std::string&>(), run_key_);
}

// A page that floods the bridge must not flood standard error as well.
void CommandBridge::note_dropped(const std::string& why) {
  const Clock::time_point now = now_();
  if (last_note_ && now - *last_note_ < kNotePause) {
    ++notes_left_out_;
    return;
  }
  last_note_ = now;
  std::string note = "zelvo-vpn: dropped a bridge call: " + why;
  if (notes_left_out_ > 0) note += " (and " + std::to_string(notes_left_out_) + " more since the last note)";
  notes_left_out_ = 0;
  std::cerr << note << '\n';
}

void CommandBridge::handle(std::string_view message_json, const BridgeCaller& caller,
                           std::unique_ptr<shell::BridgeReply> reply) {
  Result<nlohmann::json> read = read_bridge_message(message_json);
  if (!read) {
    // Only a caller that holds this run's key hears why; anyone else's message is dropped with a note.
    const nlohmann::json legible = legible_part_of_bridge_message(message_json);
    if (key_matches(legible)) {
      auto id = legible.find("id");
      Answer answer{id == legible.end() ? nlohmann::json() : *id, std::move(reply)};
      answer.send(failure("the call could not be read: " + read.error(), ErrorKind::unreadable_call));
    } else {
      note_dropped(read.error());
    }
    return;
  }
  // Read once; the arguments and id are moved on from here, never copied.
  nlohmann::json& message = *read;
  if (!key_matches(message)) {
    note_dropped("its key is missing or does not match this run's");
    return;
  }
  Call call;
  auto cmd = message.find("cmd");
  if (cmd != message.end() && cmd->is_string()) call.name = cmd->get<std::string>();
  if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  call.caller = caller;
  auto id = message.find("id");
  call.answer =
      std::make_shared<Answer>(Answer{id == message.end() ? nlohmann::json() : std::move(*id), std::move(reply)});
  run(std::move(call));
}

void CommandBridge::run(Call call) {
  const std::string& name = call.name;
  Answer& answer = *call.answer;
  // Only the window "main" showing our own page may call anything at all; a platform operation
  // without a row is not granted.
  const CommandRow* row = commands_.find(name);
  if (!capability_covers_caller(call.caller.window_label, call.caller.origin) ||
      (!row && is_platform_operation(name))) {
    answer.send(failure(not_allowed_text(name), ErrorKind::not_allowed));
    return;
  }
  if (!row) {
    answer.send(failure(not_found_text(name), ErrorKind::not_found));
    return;
  }
  // A command that answers later (the update download) keeps its answer channel; other calls go on
  // being answered meanwhile.
  auto settled = std::make_shared<bool>(false);
  CommandTable::run(*row, call.args, call.caller.window_label,
                    [settled, answer_handle = call.answer](CommandResult result) {
                      if (std::exchange(*settled, true)) return;
                      answer_handle->send(result);
                    });
}

}  // namespace zelvo::hosting
