// What the launcher asks of the platform's application shell while it starts and runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.h"
#include "shell/shell.h"

namespace zelvo::shell {

// Who the program is, as the shell shows it to the desktop.
struct AppInfo {
  const char* name;        // product name: window class, dialog titles, automation info
  const char* version;     // "major.minor.patch"
  const char* identifier;  // reverse-domain identifier
  const char* program;     // the program's file name without extension, e.g. "zelvo-vpn"
};

struct WindowDeclaration {
  const char* label;
  const char* title;
  int width, height;          // inner size at creation
  int min_width, min_height;  // minimum inner size
  bool resizable, decorated, visible, focused, centred;
  const char* app_origin;  // "<scheme>://<host>" the page is served under
  const char* start_page;  // the page's URL on the app origin
  // 0xRRGGBB: what the window and the view show until the page has drawn itself.
  std::uint32_t background_rgb = 0xFFFFFF;
};

// Where the main window opens, in the logical pixels of its declaration: the work area of that
// monitor (without panels and taskbars) and what the system's frame adds around the inner area.
struct WindowRoom {
  Size work_area;
  Size frame;
};

// One response for a URL of the app origin.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Carries one bridge answer (JSON text naming its call id) back to the page. Called at most once;
// dropping it unsent leaves that call without an answer.
class BridgeReply {
 public:
  virtual ~BridgeReply() = default;
  virtual void send(std::string answer_json) = 0;
};

// The backend's half of the bridge's page script: two script expressions evaluated at document start.
struct BridgeTransport {
  // Evaluates to a function(message) that posts one message object to the host, or to null when
  // the transport is missing. Whatever the function returns, if it is a promise, resolves to an answer.
  std::string post_expression;
  // Evaluates to a function(deliver) that arranges for every answer posted by the host to reach
  // deliver(answer), or to null when answers come back only as the post's promise.
  std::string answer_listener_expression;
};

// What the main window's web view needs from the host.
struct WebViewHooks {
  // Serves a URL of the app origin: a response, or the reason it cannot.
  std::function<Result<SchemeResponse>(const std::string& url)> serve;
  // Run in the top frame of every app-origin document before the page's own script.
  std::string document_start_script;
  // A bridge message (JSON text, valid for the call only) from the document at `source_url`.
  std::function<void(std::string_view message_json, std::string source_url, std::unique_ptr<BridgeReply>)>
      on_bridge_message;
  // A request to open `url` in a new window (window.open, target=_blank): the host decides.
  std::function<void(const std::string& url)> on_new_window;
  // A top-frame navigation to `url` other than the view's own load of the start page (a link,
  // a location change, a form, a refresh): true lets the view load it; false cancels it, and the
  // host has handed an outward link to the desktop already.
  std::function<bool(const std::string& url)> on_main_frame_navigation;
  // The window's icon: 32 x 32 RGBA.
  std::span<const unsigned char> window_icon_rgba_32;
  // Folder of the web view's persistent website data (local storage survives restarts).
  std::string profile_folder;
  // Certificate (PEM) trusted for https://127.0.0.1 in demo and test builds; empty otherwise.
  std::string trusted_dev_cert_pem;
  // The proxy of the view's own requests ("" the system's), where the backend fixes it when the view is
  // made: filled in by the backend from set_network_proxy, not by the host.
  std::string network_proxy;
  // Lets a WebDriver drive the view (test builds started with --automation only).
  bool automation = false;
  // The web view left memory while the window was hidden (false), or came back on show (true).
  std::function<void(bool loaded)> on_web_view_presence;
};

// When the main window's web view leaves memory while the window stays hidden (behind the tray
// icon; a minimized window keeps its view). Shown again, the window appears at once in the page's
// background colour and the page loads anew.
struct WebViewUnloading {
  // How long the window stays hidden before its view goes; none: the view always stays.
  std::optional<std::chrono::milliseconds> after_hiding;
  // A window made hidden (a quiet start): how long its view loads and runs before it goes.
  std::optional<std::chrono::milliseconds> after_hidden_start;
};

// When a new proxy for the web view's own requests takes effect.
enum class ProxyTakesEffect { now, next_start };

enum class TrayPointerKind { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButton { None, Left, Right, Middle };
enum class TrayButtonState { Up, Down };

struct TrayPointerEvent {
  TrayPointerKind kind = TrayPointerKind::Move;
  TrayButton button = TrayButton::None;
  TrayButtonState state = TrayButtonState::Up;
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
  // Pointer events on the icon itself, where the tray host reports them (not every host does).
  std::function<void(const TrayPointerEvent&)> on_pointer;
  // The tray host asks to open the application (a status notifier panel's click on the icon).
  std::function<void()> on_activate;
};

class DesktopShell : public EventLoop, public WindowLookup, public ErrorBox {
 public:
  // Opens the display and prepares the event loop.
  virtual Result<void> init() = 0;
  // How the page's bridge script reaches this backend.
  virtual BridgeTransport bridge_transport() const = 0;
  // The room of the monitor the main window opens on (the pointer's, else the primary); nothing when
  // the system does not say. After init().
  virtual std::optional<WindowRoom> main_window_room() { return std::nullopt; }
  // Creates the main window from its declaration with the web view loading the start page.
  virtual Result<void> create_main_window(const WindowDeclaration& declaration, WebViewHooks hooks) = 0;
  // Before create_main_window, or later (the user's setting: a window hidden at that moment counts
  // from then). The default keeps the web view for the window's life.
  virtual void set_web_view_unloading(WebViewUnloading unloading) { (void)unloading; }
  // The web view's own requests go through `proxy_url` ("http://host:port" or "socks5://host:port");
  // "" leaves them to the system's proxy. Set before create_main_window it holds from the first request.
  virtual ProxyTakesEffect set_network_proxy(const std::string& proxy_url) {
    (void)proxy_url;
    return ProxyTakesEffect::next_start;
  }
  // Called on every close request of the main window; returning true vetoes the close.
  virtual void on_main_window_close(std::function<bool()> handler) = 0;
  virtual Result<void> add_tray(TrayDeclaration tray) = 0;
  // Replaces the tray's tooltip and menu items; the declaration's handlers stay. Nothing before add_tray.
  virtual void update_tray(std::string tooltip, std::vector<TrayMenuItem> items) { (void)tooltip, (void)items; }
  // True while a tray host shows the icon (Windows: always). The shell follows a tray host that
  // starts or ends later, so each call answers for that moment.
  virtual bool tray_host_present() { return true; }
  // Puts UTF-8 text on the desktop's clipboard; fails with the step that failed.
  virtual Result<void> copy_text(const std::string& text) {
    (void)text;
    return failure("the clipboard is not available");
  }
  // Shows a desktop notification; `on_click` runs on the main thread when the user clicks it.
  virtual Result<void> notify(const std::string& title, const std::string& body, std::function<void()> on_click) {
    (void)title, (void)body, (void)on_click;
    return failure("notifications are not available");
  }
  // Runs `ready` once the loop runs, then the loop until an exit request or the last window closes.
  // Returns the exit code; a failure returned by `ready` ends the loop with code 1.
  virtual int run(std::function<Result<void>()> ready) = 0;
  // How the loop ended: a failure when it stopped with code 1 (a failure after the loop began).
  virtual Result<void> run_outcome() const = 0;
};

}  // namespace zelvo::shell
