/*
 * Builds the text by which page and host find each other: a JavaScript expression that yields the
 * bound post function, or null without a handler, and the detailed signal name on which the host
 * hears the posts.
 */
#include "shell/gtk/gtk_bridge_transport.h"

namespace zelvo::shell::gtk {

BridgeTransport webkit_bridge_transport() {
  const std::string name = kBridgeHandlerName;
  return {
      .post_expression =
          "(function () {\n"
          "    var handlers = window.webkit && window.webkit.messageHandlers;\n"
          "    var handler = handlers && handlers." +
          name +
          ";\n"
          "    if (!handler) return null;\n"
          "    // Bound now, before the page runs: a direct call, which the page cannot redirect.\n"
          "    return Function.prototype.bind.call(handler.postMessage, handler);\n"
          "  })()",
      .answer_listener_expression = "null",
  };
}

std::string bridge_signal_name() { return std::string("script-message-with-reply-received::") + kBridgeHandlerName; }

}  // namespace zelvo::shell::gtk
