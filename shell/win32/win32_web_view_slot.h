// The main window's web view as the shell sees it: started in the window, told about size,
// visibility and focus. WebView2 (webview2_view.h) fills it where the build has it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/desktop_shell.h"
#include "shell/win32/webview2_runtime.h"

namespace zelvo::win32 {

class WebViewSlot {
 public:
  virtual ~WebViewSlot() = default;
  virtual void resize_to(const RECT& client) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void move_focus() = 0;
  virtual void parent_moved() = 0;
  // Lets the view go while the window is hidden; shown again, it comes back. False: not yet (its
  // first load is under way).
  virtual bool unload() = 0;
};

// The page's bridge transport of the web view.
shell::BridgeTransport web_view_bridge_transport();
// Starts the web view in `parent`; `on_first_load` runs once, as the view reports it.
Result<std::unique_ptr<WebViewSlot>> start_web_view(HWND parent, const shell::WindowDeclaration& declaration,
                                                    shell::WebViewHooks hooks, WebView2Loader loader,
                                                    std::function<void(Result<void>)> on_first_load);

}  // namespace zelvo::win32
