// The bridge's transport in WebView2: the page posts each call with chrome.webview.postMessage and
// the host answers with PostWebMessageAsJson, which reaches the page as a "message" event whose data
// is the answer object. Plain text, no Windows header: unit-tested on Linux as well.
#pragma once

#include "shell/desktop_shell.h"

namespace zelvo::win32 {

// Both functions are captured from window.chrome.webview at document start, so a page that later
// replaces chrome.webview cannot redirect calls or answers.
shell::BridgeTransport webview2_bridge_transport();

}  // namespace zelvo::win32
