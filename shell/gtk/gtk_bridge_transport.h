// The bridge's transport on WebKitGTK: a reply-capable script message handler. The handler's name is
// used by the page script's post, the signal's detail and the registration, all from here.
#pragma once

#include <string>

#include "shell/desktop_shell.h"

namespace zelvo::shell::gtk {

inline constexpr char kBridgeHandlerName[] = "zelvo";

// window.webkit.messageHandlers.zelvo.postMessage, captured at document start; its promise resolves
// with the host's answer.
BridgeTransport webkit_bridge_transport();

// "script-message-with-reply-received::zelvo"
std::string bridge_signal_name();

}  // namespace zelvo::shell::gtk
