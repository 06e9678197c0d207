// What the launcher asks of the platform's application shell while it starts and runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosting/app_config.h"
#include "shell/shell.h"

namespace zelvo::shell {

// One response of the app's own scheme.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers one bridge call; dropping it without an answer leaves the page's promise pending.
class BridgeReply {
 public:
  virtual ~BridgeReply() = default;
  virtual void resolve_json(const std::string& json) = 0;
  virtual void reject(const std::string& text) = 0;
};

// What the main window's web view needs from the host.
struct WebViewHooks {
  // Serves a URL of the app's scheme: a response, or the failure reason.
  std::function<std::pair<std::optional<SchemeResponse>, std::string>(const std::string& url)> serve;
  // Injected into the top frame of every load before the page's own script.
  std::string document_start_script;
  // A bridge message (JSON text) from the page of `page_url`.
  std::function<void(const std::string& message_json, const std::string& page_url, std::unique_ptr<BridgeReply>)>
      on_bridge_message;
  // A request to open `url` in a new window (window.open, target=_blank): the host decides.
  std::function<void(const std::string& url)> on_new_window;
  // The window's icon: 32 x 32 RGBA.
  std::span<const unsigned char> window_icon_rgba_32;
  // Folder of the web view's persistent website data (local storage survives restarts).
  std::string profile_folder;
  // Certificate (PEM) trusted for https://127.0.0.1 in demo and test builds; empty otherwise.
  std::string trusted_dev_cert_pem;
  // Lets WebKitWebDriver drive the view (test builds started with --automation only).
  bool automation = false;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayDeclaration {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  std::span<const unsigned char> icon_rgba_32;  // 32 x 32 RGBA
  std::function<void(const std::string& item_id)> on_menu_item;
};

class DesktopShell : public EventLoop, public WindowLookup, public MessageBox {
 public:
  // Opens the display and prepares the event loop; the error text when it cannot.
  virtual std::optional<std::string> init() = 0;
  // Creates the main window from its declaration with the web view loading the start page.
  virtual std::optional<std::string> create_main_window(const hosting::WindowDeclaration& declaration,
                                                        WebViewHooks hooks) = 0;
  // Called on every close request of the main window; returning true vetoes the close.
  virtual void on_main_window_close(std::function<bool()> handler) = 0;
  virtual std::optional<std::string> add_tray(TrayDeclaration tray) = 0;
  // Calls `on_readable` on the main thread whenever `fd` has input.
  virtual void watch_fd(int fd, std::function<void()> on_readable) = 0;
  // Runs `ready` once the loop runs, then the loop until an exit request or the last window closes.
  // Returns the exit code; an error handed to `fail` inside `ready` ends the loop with code 1.
  virtual int run(std::function<std::optional<std::string>()> ready) = 0;
  // The reason the loop stopped with code 1 (a failure after the loop began), if any.
  virtual std::optional<std::string> run_failure() const = 0;
};

}  // namespace zelvo::shell
