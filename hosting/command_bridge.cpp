#include "hosting/command_bridge.h"

#include <iostream>
#include <utility>

#include "hosting/capability.h"
#include "hosting/command_arguments.h"

namespace zelvo::hosting {

namespace {

// Compares in time independent of where the texts differ, so the key cannot be guessed piecewise.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string not_allowed_text(const std::string& name) { return "Command " + name + " not allowed by ACL"; }
std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace

// Success resolves the page's promise with the value; an error rejects it with the text.
void CommandBridge::Answer::send(const CommandResult& result) {
  if (!reply) return;
  nlohmann::json answer{{"id", id}, {"ok", result.ok()}};
  if (result) {
    answer["value"] = result.value();
  } else {
    answer["error"] = result.error();
  }
  std::unique_ptr<shell::BridgeReply> once = std::move(reply);
  once->send(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CommandBridge::CommandBridge(std::string run_key, HostCommandDispatcher& host_commands,
                             PlatformOperations& platform_operations)
    : run_key_(std::move(run_key)), host_commands_(host_commands), platform_operations_(platform_operations) {}

bool CommandBridge::key_matches(const nlohmann::json& message) const {
  if (!message.is_object()) return false;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return false;
  return same_secret(key->get_ref<const std::string&>(), run_key_);
}

void CommandBridge::handle(std::string_view message_json, const BridgeCaller& caller,
                           std::unique_ptr<shell::BridgeReply> reply) {
  nlohmann::json message = nlohmann::json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (!key_matches(message)) {
    std::cerr << "zelvo: dropped a bridge call: its key is missing or does not match this run's\n";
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
  queue_.push_back(std::move(call));
  run_queued_calls();
}

void CommandBridge::run_queued_calls() {
  if (running_queue_) return;  // a reply that arrived while the queue runs: the loop below goes on
  running_queue_ = true;
  while (!host_command_outstanding_ && !queue_.empty()) {
    Call call = std::move(queue_.front());
    queue_.pop_front();
    run(std::move(call));
  }
  running_queue_ = false;
}

void CommandBridge::run(Call call) {
  const std::string& name = call.name;
  Answer& answer = *call.answer;
  // Only the window "main" showing our own page may call anything at all.
  const bool platform_operation = is_platform_operation(name);
  if (!capability_covers_caller(call.caller.window_label, call.caller.origin) ||
      (platform_operation && !capability_allows(name, call.caller.window_label, call.caller.origin))) {
    answer.send(failure(not_allowed_text(name)));
    return;
  }

  try {
    if (platform_operation) {
      answer.send(platform_operations_.run(name, call.args, call.caller.window_label));
      return;
    }
    host_command_outstanding_ = true;
    auto settled = std::make_shared<bool>(false);
    auto answer_handle = call.answer;
    const bool found = host_commands_.dispatch(name, call.args, [this, settled, answer_handle](CommandResult result) {
      if (std::exchange(*settled, true)) return;
      finish_host_command(answer_handle, std::move(result));
    });
    if (!found) {
      host_command_outstanding_ = false;
      answer.send(failure(not_found_text(name)));
    }
  } catch (const InvalidArguments& error) {
    host_command_outstanding_ = false;
    answer.send(failure(error.what()));
  }
}

void CommandBridge::finish_host_command(const std::shared_ptr<Answer>& answer, CommandResult result) {
  answer->send(result);
  host_command_outstanding_ = false;
  run_queued_calls();
}

}  // namespace zelvo::hosting
