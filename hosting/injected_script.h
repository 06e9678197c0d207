// The document-start script of the window "main": the bridge's global objects and the link-click handler.
#pragma once

#include <string>

namespace zelvo::hosting {

// The name of the script message handler the transport posts to
// (window.webkit.messageHandlers.zelvo).
inline constexpr const char kBridgeMessageHandlerName[] = "zelvo";

// Defines window.__zelvo_ipc = { invoke(cmd, args) } and
// window.zelvo = { invoke(cmd, args), openUrl(url, app) }, both read-only; the key stays in a
// closure. invoke returns a Promise that resolves with the command's JSON result or rejects with
// an Error whose message is the error text. Inject into the top frame only, at document start.
std::string injected_bridge_script(const std::string& run_key);

}  // namespace zelvo::hosting
