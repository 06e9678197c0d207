// The page's one way into the host: checks each call and runs its row of the command table.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hosting/command_result.h"
#include "hosting/command_table.h"
#include "shell/desktop_shell.h"

namespace zelvo::hosting {

// Who posted the call: the window's label and the origin of the page it shows.
struct BridgeCaller {
  std::string window_label;
  std::string origin;
};

class CommandBridge {
 public:
  using Clock = std::chrono::steady_clock;
  // `now` paces the notes on standard error (tests pass their own clock).
  // `commands` must outlive the bridge.
  CommandBridge(std::string run_key, const CommandTable& commands, std::function<Clock::time_point()> now = Clock::now);
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // `message_json` is what the injected script posts: {"id": n, "key": "...", "cmd": "...", "args": {...}}.
  // A missing or wrong key, or a message over the size cap: the reply is dropped unsent and a note
  // goes to standard error (at most one a second; the next one counts those left out).
  // A message with the right key that cannot be read whole (too deep, not valid Unicode) is refused
  // with a text saying why. Otherwise the call is answered through the reply with
  // {"id": n, "ok": true, "value": ...} or {"id": n, "ok": false, "error": "..."}; a host command that
  // answers later (the update) holds no other call back. Must outlive the host commands' pending replies.
  // The text is read once, in place, and the arguments are moved on, never copied.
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
  void note_dropped(const std::string& why);
  void run(Call call);

  std::string run_key_;
  const CommandTable& commands_;
  std::function<Clock::time_point()> now_;
  std::optional<Clock::time_point> last_note_;
  unsigned long notes_left_out_ = 0;
};

}  // namespace zelvo::hosting
