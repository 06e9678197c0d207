// The document-start script of the window "main": the bridge's global objects and the link-click handler.
#pragma once

#include <string>

#include "shell/desktop_shell.h"

namespace zelvo::hosting {

// Defines window.__zelvo_ipc = { invoke(cmd, args) } and
// window.zelvo = { invoke(cmd, args), openUrl(url, app) }, both read-only; the key stays in a
// closure. Each call posts {id, key, cmd, args} through the backend's transport; the answer
// {id, ok, value | error} comes back by its id, through the post's promise or the transport's
// listener. invoke returns a Promise that resolves with the command's JSON result or rejects with an
// Error whose message is the error text. Inject into the top frame of app-origin documents only, at
// document start.
std::string injected_bridge_script(const std::string& run_key, const shell::BridgeTransport& transport);

}  // namespace zelvo::hosting
