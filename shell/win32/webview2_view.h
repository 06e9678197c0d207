// The main window's web view on WebView2: the page from the embedded assets on the app origin, the
// document-start bridge script, the bridge over web messages, and the host's rules for new windows
// and navigations.
//
// Threads: the thread that calls start() must have called CoInitializeEx(COINIT_APARTMENTTHREADED)
// and must run a message loop; WebView2 delivers every completion and event through that loop. All
// members, every hook, on_first_load and every BridgeReply::send run on that thread.
//
// Start-up: the environment (profile folder = hooks.profile_folder) and then the controller are made
// asynchronously; on_first_load runs once, never from inside start(): success() after the start page
// first loaded, or a failure whose text names the step that failed (environment, control, settings,
// document script, navigation, or a browser or render process that ended before the first load).
// After the first load a lost browser process makes the environment, control and page again (at
// most a few times in a row); when that fails too, on_first_load runs once more with the failure.
//
// Unloading: while the window is hidden the shell may let the view go (unload()): the control is
// closed and the environment released once its browser process has ended, so no WebView2 process
// is left. Shown again (set_visible(true)), the view makes environment, control and page anew from
// the embedded assets; until the page paints, the window shows its own background colour.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "shell/desktop_shell.h"
#include "shell/result.h"
#include "shell/win32/webview2_bridge_transport.h"
#include "shell/win32/webview2_runtime.h"

namespace zelvo::win32 {

class WebView2View {
 public:
  // Creates the environment and controller in `parent` (asynchronously, on the UI thread's loop);
  // `on_first_load` runs once: success after the first page load, or the failure text if anything
  // before it fails. The control fills `parent`'s client area until resize_to says otherwise.
  static std::unique_ptr<WebView2View> start(HWND parent, const shell::WindowDeclaration& declaration,
                                             shell::WebViewHooks hooks, WebView2Loader loader,
                                             std::function<void(Result<void>)> on_first_load);

  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;
  // Closes the controller; a controller that is still being made is closed when it arrives. No hook,
  // no on_first_load and no bridge answer runs afterwards.
  ~WebView2View();

  void resize_to(const RECT& client);  // on WM_SIZE / WM_DPICHANGED
  // On show/hide/minimise. Shown after an unload, the view is made again.
  void set_visible(bool visible);
  // Lets the view go (the window is hidden): control closed, environment released once its browser
  // process has ended; hooks.on_web_view_presence hears false, and true once a later show has
  // loaded the page again. False while the first load is still under way (ask again later); true
  // otherwise, also when the view is gone or going already.
  bool unload();
  void move_focus();    // on WM_SETFOCUS / activation / shown again
  void parent_moved();  // on WM_MOVE / WM_MOVING (menus and tooltips follow)

  // What the view shares with its pending WebView2 callbacks; opaque outside the view.
  struct State;

 private:
  explicit WebView2View(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace zelvo::win32
