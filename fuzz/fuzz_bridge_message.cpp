// The page's way in: one message through the whole bridge (reading, key, capability, dispatch,
// argument reading). Every answer must be one JSON object naming its call.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "hosting/command_arguments.h"
#include "hosting/command_bridge.h"
#include "hosting/platform_operations.h"

namespace {

using namespace zelvo;

constexpr char kRunKey[] = "fuzz-run-key-0123456789abcdef";

class StillWindow : public shell::Window {
 public:
  void unminimize() override {}
  void show() override {}
  void present() override {}
  void hide() override {}
  void toggle_maximize() override {}
  std::string title() const override { return "Zelvo VPN"; }
  shell::Size inner_size() const override { return {900, 680}; }
  shell::Size outer_size() const override { return {900, 680}; }
  shell::Position inner_position() const override { return {}; }
  shell::Position outer_position() const override { return {}; }
  double scale_factor() const override { return 1.0; }
  bool is_maximized() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_focused() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  std::string theme() const override { return "light"; }
};

class OneWindow : public shell::WindowLookup {
 public:
  shell::Window* find_window(const std::string& label) override { return label == "main" ? &window_ : nullptr; }

 private:
  StillWindow window_;
};

class NoOpener : public shell::SystemUrlOpener {
 public:
  Result<void> open_url(const std::string& url) override {
    // What reaches the desktop is never raw text with spaces or control characters.
    for (unsigned char c : url)
      if (c <= 0x20 || c == 0x7F) std::abort();
    return success();
  }
  Result<void> reveal_item(const std::string&) override { return success(); }
  bool has_handler_for_scheme(const std::string&) override { return false; }
};

// The host's commands as far as their arguments go.
class ArgumentReadingCommands : public hosting::HostCommandDispatcher {
 public:
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override {
    const hosting::CommandArguments arguments(name, args);
    if (name == "get_minimize_to_tray" || name == "get_autostart") {
      reply(hosting::CommandResult(true));
    } else if (name == "set_minimize_to_tray" || name == "set_autostart") {
      reply(hosting::CommandResult(arguments.required_bool("enabled")));
    } else if (name == "download_and_run_update") {
      const std::string url = arguments.required_string("url");
      const auto signature = arguments.optional_string("signature");
      reply(failure("download request failed: " + url.substr(0, 10) + (signature ? "s" : "")));
    } else {
      return false;
    }
    return true;
  }
};

class CheckedReply : public shell::BridgeReply {
 public:
  void send(std::string answer_json) override {
    const nlohmann::json answer = nlohmann::json::parse(answer_json, nullptr, false);
    if (!answer.is_object() || !answer.contains("id") || !answer.contains("ok")) std::abort();
    if (answer_json.size() > 64 * 1024) std::abort();  // error texts quote bounded prefixes only
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static OneWindow windows;
  static NoOpener opener;
  static ArgumentReadingCommands commands;
  static hosting::PlatformOperations operations(windows, opener);
  // A clock that never moves: one note on standard error for the whole run.
  static hosting::CommandBridge bridge(kRunKey, commands, operations,
                                       [] { return hosting::CommandBridge::Clock::time_point(); });
  const std::string message(reinterpret_cast<const char*>(data), size);
  bridge.handle(message, {"main", "zelvo://localhost"}, std::make_unique<CheckedReply>());
  return 0;
}
