// The page's one way into the host: checks each call and sends it to a platform operation or a host command.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hosting/command_result.h"
#include "hosting/host_command_dispatcher.h"
#include "hosting/platform_operations.h"
#include "shell/desktop_shell.h"

namespace zelvo::hosting {

// Who posted the call: the window's label and the origin of the page it shows.
struct BridgeCaller {
  std::string window_label;
  std::string origin;
};

class CommandBridge {
 public:
  CommandBridge(std::string run_key, HostCommandDispatcher& host_commands, PlatformOperations& platform_operations);
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // `message_json` is what the injected script posts: {"id": n, "key": "...", "cmd": "...", "args": {...}}.
  // A missing or wrong key: the reply is dropped unsent and a note goes to standard error.
  // Otherwise the call is answered through the reply with {"id": n, "ok": true, "value": ...} or
  // {"id": n, "ok": false, "error": "..."}, in arrival order: while a host command is outstanding,
  // later calls wait for it. Must outlive the host commands' pending replies.
  // The text is parsed once, in place, and the arguments are moved on, never copied.
  void handle(std::string_view message_json, const BridgeCaller& caller, std::unique_ptr<shell::BridgeReply> reply);

 private:
  // The answer channel of one call, shared by the call and a host command's pending reply.
  struct Answer {
    nlohmann::json id;
    std::unique_ptr<shell::BridgeReply> reply;
    void send(const CommandResult& result);
  };
  struct Call {
    std::string name;
    nlohmann::json args;
    BridgeCaller caller;
    std::shared_ptr<Answer> answer;
  };

  bool key_matches(const nlohmann::json& message) const;
  void run_queued_calls();
  void run(Call call);
  void finish_host_command(const std::shared_ptr<Answer>& answer, CommandResult result);

  std::string run_key_;
  HostCommandDispatcher& host_commands_;
  PlatformOperations& platform_operations_;
  std::deque<Call> queue_;
  bool host_command_outstanding_ = false;
  bool running_queue_ = false;
};

}  // namespace zelvo::hosting
