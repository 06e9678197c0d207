// The options the WebView2 environment is made with: the browser's extra command-line arguments
// (the proxy of the view's own requests) and the SDK's target version. Written here because the
// SDK's own options class needs WRL, which MinGW-w64 lacks.
#pragma once

#include <string>

#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_sdk.h"

namespace zelvo::win32::wv2 {

// "--proxy-server=<url>" for a proxy URL; "" (the system's proxy) for none.
std::wstring browser_arguments_for_proxy(const std::string& proxy_url);

// A new options object (one reference) holding `browser_arguments`.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments);

}  // namespace zelvo::win32::wv2
