// The page's way in, past the key: the fuzzer chooses the command and its arguments, and the message
// is built with this run's key, so every call reaches the bridge's reading, capability check and
// dispatch, and the real command table behind it (settings, VPN clients and the QR code through
// libqrencode, the update's own checks of its arguments, the tray, reminders) over in-memory platforms. Every answer
// must be one JSON object naming its call.
#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/bridge_commands.h"
#include "host/system_settings.h"
#include "host/update/installer_download.h"
#include "host/update/release_statement.h"
#include "host/update/update_runner.h"
#include "hosting/app_identity.h"
#include "hosting/command_bridge.h"
#include "zelvo_build_settings.h"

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

// The window "main" and a desktop that takes every tray, clipboard and notification request.
class QuietDesktop : public shell::DesktopShell {
 public:
  shell::Window* find_window(const std::string& label) override { return label == "main" ? &window_ : nullptr; }
  Result<void> init() override { return success(); }
  shell::BridgeTransport bridge_transport() const override { return {}; }
  Result<void> create_main_window(const shell::WindowDeclaration&, shell::WebViewHooks) override { return success(); }
  void on_main_window_close(std::function<bool()>) override {}
  Result<void> add_tray(shell::TrayDeclaration) override { return success(); }
  Result<void> copy_text(const std::string&) override { return success(); }
  Result<void> notify(const std::string&, const std::string&, std::function<void()>) override { return success(); }
  int run(std::function<Result<void>()>) override { return 0; }
  Result<void> run_outcome() const override { return success(); }
  void request_exit(int) override {}
  void post(std::function<void()>) override {}
  void show_error(const std::string&) override {}

 private:
  StillWindow window_;
};

class CheckingOpener : public shell::SystemUrlOpener {
 public:
  Result<void> open_url(const std::string& url) override {
    // What reaches the desktop is never raw text with spaces or control characters.
    for (unsigned char c : url)
      if (c <= 0x20 || c == 0x7F) std::abort();
    return success();
  }
  Result<void> reveal_item(const std::string&) override { return success(); }
  bool has_handler_for_scheme(const std::string& scheme) override { return scheme == "hiddify"; }
};

class MemoryAutostart : public shell::AutostartStore {
 public:
  bool is_enabled() override { return !entry_.empty(); }
  Result<void> enable(const std::string& program_path) override {
    entry_ = program_path;
    return success();
  }
  void disable() override { entry_.clear(); }

 private:
  std::string entry_;
};

// The update's own checks of its arguments (the release statement, the address as the downloader
// reads it), answered at once instead of downloading.
class CheckingUpdateRunner : public host::UpdateRunner {
 public:
  void start(std::string url, host::update::ReleaseClaim claim, std::function<void(Result<void>)> done) override {
    const host::update::ReleaseTrust trust{hosting::kIdentifier,          hosting::kVersion,
                                           build::kUpdatePublicKeyBase64, build::kUpdateMaxBytes,
                                           build::kReleasePlatform,       build::kReleaseChannel};
    if (auto verified = host::update::verify_release_claim(claim, trust); !verified)
      return done(failure("update refused: " + verified.error()));
    if (host::update::url_as_contacted(url).empty()) return done(failure("download request failed: not a URL"));
    done(failure("download request failed: not downloaded while fuzzing"));
  }
  host::UpdateProgress progress() const override { return {}; }
};

class CheckedReply : public shell::BridgeReply {
 public:
  explicit CheckedReply(bool may_be_large) : may_be_large_(may_be_large) {}
  void send(std::string answer_json) override {
    const nlohmann::json answer = nlohmann::json::parse(answer_json, nullptr, false);
    if (!answer.is_object() || !answer.contains("id") || !answer.contains("ok")) std::abort();
    // Error texts quote bounded prefixes only; a QR code's picture is the one large answer.
    if (answer_json.size() > 64 * 1024 && !(may_be_large_ && answer["ok"] == true)) std::abort();
  }

 private:
  bool may_be_large_;
};

constexpr std::string_view kNames[] = {
    "get_minimize_to_tray",
    "set_minimize_to_tray",
    "get_autostart",
    "set_autostart",
    "download_and_run_update",
    "get_vpn_clients",
    "get_subscription_qr",
    "copy_text",
    "set_tray_state",
    "show_notification",
    "set_reminders",
    "set_tray_tooltips_ahead",
    "set_tray_unloading",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:window|title",
    "plugin:window|get_all_windows",
    "plugin:window|internal_toggle_maximize",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:nothing|here",
};
constexpr std::string_view kKeys[] = {"enabled",  "url",     "signature", "text",      "with",     "path",
                                      "label",    "version", "size",      "sha256",    "event",    "payload",
                                      "platform", "channel", "tooltip",   "link",      "title",    "body",
                                      "id",       "at",      "from",      "reminders", "tooltips", "delay_minutes"};

nlohmann::json fuzzed_value(FuzzedDataProvider& in, int depth);

nlohmann::json fuzzed_object(FuzzedDataProvider& in, int depth) {
  nlohmann::json object = nlohmann::json::object();
  const int count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    const std::string key =
        in.ConsumeBool() ? std::string(in.PickValueInArray(kKeys)) : in.ConsumeRandomLengthString(16);
    object[key] = fuzzed_value(in, depth + 1);
  }
  return object;
}

nlohmann::json fuzzed_value(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange(0, depth >= 4 ? 5 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return in.ConsumeIntegral<std::int64_t>();
    case 3:
      return in.ConsumeFloatingPoint<double>();
    case 4:
    case 5:
      return in.ConsumeRandomLengthString(2048);
    case 6: {
      nlohmann::json array = nlohmann::json::array();
      const int count = in.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < count; ++i) array.push_back(fuzzed_value(in, depth + 1));
      return array;
    }
    default:
      return fuzzed_object(in, depth);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietDesktop desktop;
  static CheckingOpener opener;
  static MemoryAutostart autostart;
  static host::SystemSettings settings(std::make_shared<std::atomic<bool>>(true), autostart,
                                       []() -> Result<std::string> { return std::string("/usr/bin/zelvo-vpn"); });
  static CheckingUpdateRunner updater;
  static host::HostCommands host_commands(settings, &updater);
  static host::VpnClientCommands vpn_clients(opener, [](const std::string& line) {
    // Only scheme names are logged, never a URL or a text from the page.
    if (line.find("://") != std::string::npos) std::abort();
  });
  static host::TrayState tray;
  static host::DesktopCommands desktop_commands(desktop, tray);
  static host::PageHandoverCommands page_handover(desktop, tray, nullptr);
  // No folder is ever written: no list verifies without the release key.
  static host::ServiceOriginCommands service_origins(
      "/nonexistent/zelvo-fuzz", "zelvo-fuzz",
      [](std::string_view, std::string_view) -> Result<void> { return failure("no key here"); });
  static hosting::PlatformOperations operations(desktop, opener);
  static const hosting::CommandTable commands = host::bridge_command_table(
      {host_commands, desktop_commands, vpn_clients, page_handover, service_origins, operations});
  // A clock that never moves: one note on standard error for the whole run.
  static hosting::CommandBridge bridge(kRunKey, commands, [] { return hosting::CommandBridge::Clock::time_point(); });

  FuzzedDataProvider in(data, size);
  nlohmann::json message = nlohmann::json::object();
  message["id"] =
      in.ConsumeIntegralInRange(0, 7) == 0 ? fuzzed_value(in, 3) : nlohmann::json(in.ConsumeIntegral<std::uint32_t>());
  message["key"] = kRunKey;
  const std::string name = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeRandomLengthString(40)
                                                                 : std::string(in.PickValueInArray(kNames));
  message["cmd"] = name;
  std::string raw_args;
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      break;  // no arguments at all
    case 1:
      message["args"] = fuzzed_value(in, 1);
      break;
    case 2:
      // The arguments as raw text: escapes JSON cannot read (lone surrogates), deep nesting, junk.
      raw_args = in.ConsumeRandomLengthString(4096);
      break;
    default:
      message["args"] = fuzzed_object(in, 1);
  }
  // Bytes that are not UTF-8 become U+FFFD, as they would in the page's own strings.
  std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!raw_args.empty()) {
    text.pop_back();
    text += ",\"args\":" + raw_args + "}";
  }
  bridge.handle(text, {"main", "zelvo://localhost"}, std::make_unique<CheckedReply>(name == "get_subscription_qr"));
  return 0;
}
