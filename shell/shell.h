// The small interfaces through which the host's portable logic reaches the platform.
// One backend per platform implements them (shell/gtk for Linux); unit tests use fakes.
#pragma once

#include <functional>
#include <string>

#include "shell/result.h"

namespace zelvo::shell {

struct Size {
  int width = 0;
  int height = 0;
};
struct Position {
  int x = 0;
  int y = 0;
};

// The main window. Every call is made on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  // Lifecycle operations; their failures are ignored by the callers.
  virtual void unminimize() = 0;
  virtual void show() = 0;
  virtual void present() = 0;  // keyboard focus and foreground
  virtual void hide() = 0;
  // Iconifies the window: where no tray shows the icon, the taskbar keeps the window reachable.
  virtual void minimize() {}
  virtual void toggle_maximize() = 0;
  // Read-only queries.
  virtual std::string title() const = 0;
  virtual Size inner_size() const = 0;
  virtual Size outer_size() const = 0;
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"
};

// Finds windows by label; the host keeps no handle of its own.
class WindowLookup {
 public:
  virtual ~WindowLookup() = default;
  virtual Window* find_window(const std::string& label) = 0;
};

// The event loop of the process.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Ends the loop; the process then exits with the code.
  virtual void request_exit(int code) = 0;
  // Runs the task on the main thread from the loop. Safe to call from any thread.
  virtual void post(std::function<void()> task) = 0;
};

// Hands a URL to the application the desktop has registered for its scheme.
class SystemUrlOpener {
 public:
  virtual ~SystemUrlOpener() = default;
  // Fails with the system's text. Does not wait for the application.
  virtual Result<void> open_url(const std::string& url) = 0;
  // Shows a file or folder in the file manager.
  virtual Result<void> reveal_item(const std::string& path) = 0;
  // True when an application is registered as the default handler of URLs with this scheme
  // (lower case, without the colon).
  virtual bool has_handler_for_scheme(const std::string& scheme) = 0;
};

// The start-at-login entry of this user.
class AutostartStore {
 public:
  virtual ~AutostartStore() = default;
  virtual bool is_enabled() = 0;
  // Writes the entry starting the given program.
  virtual Result<void> enable(const std::string& program_path) = 0;
  // Removes the entry; failures are ignored.
  virtual void disable() = 0;
};

// Modal error message box with the product's title. (Not called MessageBox: <windows.h> defines
// that name as a macro.)
class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  virtual void show_error(const std::string& text) = 0;
  // Modal Yes/No question with the product's title; true for Yes. Where the platform has no such
  // box, the text is shown as an error and the answer is No.
  virtual bool ask_yes_no(const std::string& text) {
    show_error(text);
    return false;
  }
  // The language the system's own dialogs speak to this user, as an ISO 639-1 code ("ru", "en");
  // "" when the system does not say.
  virtual std::string user_interface_language() { return {}; }
};

}  // namespace zelvo::shell
