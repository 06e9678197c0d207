// In-memory stand-ins for the shell's interfaces, recording what the host asked of them.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/desktop_shell.h"
#include "shell/shell.h"

namespace zelvo::testing {

// Records lifecycle calls by name and answers most queries from plain fields that a test can set.
// Apart from toggle_maximize, the operations leave those fields alone: after minimize(),
// is_minimized() still returns false unless the test sets minimized itself.
class FakeWindow : public shell::Window {
 public:
  std::vector<std::string> calls;  // lifecycle operations, in order
  std::string title_text = "Zelvo VPN";
  // Inner and outer values differ, so code that mixes them up gives a visibly wrong answer. They
  // agree as a frame: 10 - 9 = 1 at the left and 40 - 8 = 32 above the content, with the outside 2
  // wider and 32 taller.
  shell::Size inner{900, 680}, outer{902, 712};
  shell::Position inner_pos{10, 40}, outer_pos{9, 8};
  bool maximized = false, minimized = false, visible = true;

  void unminimize() override { calls.push_back("unminimize"); }
  void show() override { calls.push_back("show"); }
  void present() override { calls.push_back("present"); }
  void hide() override { calls.push_back("hide"); }
  void minimize() override { calls.push_back("minimize"); }
  void toggle_maximize() override {
    calls.push_back("toggle_maximize");
    // Flips the field too, so is_maximized() follows and a second call restores the first state.
    maximized = !maximized;
  }
  std::string title() const override { return title_text; }
  shell::Size inner_size() const override { return inner; }
  shell::Size outer_size() const override { return outer; }
  shell::Position inner_position() const override { return inner_pos; }
  shell::Position outer_position() const override { return outer_pos; }
  double scale_factor() const override { return 1.5; }
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return minimized; }
  bool is_fullscreen() const override { return false; }
  bool is_focused() const override { return true; }
  bool is_visible() const override { return visible; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  std::string theme() const override { return "dark"; }
};

class FakeWindows : public shell::WindowLookup {
 public:
  // The windows are borrowed, not owned: each pointer must stay valid while a lookup can return
  // it. A label without an entry gives null.
  std::map<std::string, FakeWindow*> by_label;
  shell::Window* find_window(const std::string& label) override {
    auto found = by_label.find(label);
    return found == by_label.end() ? nullptr : found->second;
  }
};

class FakeEventLoop : public shell::EventLoop {
 public:
  std::vector<int> exit_requests;
  void request_exit(int code) override { exit_requests.push_back(code); }
  // Runs the task at once inside the call, so a task that posts another one nests rather than
  // queues.
  void post(std::function<void()> task) override { task(); }
};

class FakeUrlOpener : public shell::SystemUrlOpener {
 public:
  std::vector<std::string> opened, revealed;
  // Makes both operations fail with this text. A request is recorded before the outcome is
  // decided, so failed ones appear in opened or revealed as well.
  std::optional<std::string> failure;
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    return outcome();
  }
  Result<void> reveal_item(const std::string& path) override {
    revealed.push_back(path);
    return outcome();
  }
  std::set<std::string> schemes_with_handler;
  bool has_handler_for_scheme(const std::string& scheme) override { return schemes_with_handler.count(scheme) > 0; }

 private:
  Result<void> outcome() const { return failure ? Result<void>(zelvo::failure(*failure)) : success(); }
};

class FakeAutostart : public shell::AutostartStore {
 public:
  std::optional<std::string> entry;  // the program path it starts
  std::optional<std::string> failure;
  bool is_enabled() override { return entry.has_value(); }
  Result<void> enable(const std::string& program_path) override {
    // A refused enable leaves the old entry in place; disable() does not look at failure.
    if (failure) return zelvo::failure(*failure);
    entry = program_path;
    return success();
  }
  void disable() override { entry.reset(); }
};

// A desktop with the window "main" that takes every tray, clipboard and notification request.
class FakeDesktop : public shell::DesktopShell {
 public:
  FakeWindow window;
  // False makes find_window return null even for "main", as if the window were gone.
  bool window_open = true;
  std::vector<std::string> clipboard;
  std::vector<std::string> notified;  // "title|body"
  std::vector<std::string> tooltips;

  Result<void> init() override { return success(); }
  shell::BridgeTransport bridge_transport() const override { return {"null", "null"}; }
  Result<void> create_main_window(const shell::WindowDeclaration&, shell::WebViewHooks) override { return success(); }
  void on_main_window_close(std::function<bool()>) override {}
  Result<void> add_tray(shell::TrayDeclaration) override { return success(); }
  int run(std::function<Result<void>()>) override { return 0; }
  Result<void> run_outcome() const override { return success(); }
  void request_exit(int) override {}
  void post(std::function<void()> task) override { task(); }
  shell::Window* find_window(const std::string& label) override {
    return label == "main" && window_open ? &window : nullptr;
  }
  void show_error(const std::string&) override {}
  // The menu items are dropped; a test can check just the tooltip.
  void update_tray(std::string tooltip, std::vector<shell::TrayMenuItem>) override {
    tooltips.push_back(std::move(tooltip));
  }
  Result<void> copy_text(const std::string& text) override {
    clipboard.push_back(text);
    return success();
  }
  // The click handler is dropped, so a notification taken here cannot be clicked afterwards.
  Result<void> notify(const std::string& title, const std::string& body, std::function<void()>) override {
    notified.push_back(title + "|" + body);
    return success();
  }
};

}  // namespace zelvo::testing
