/*
 * Supplies two JavaScript expressions, each a function called on the spot, which yield a working
 * function, or null when chrome.webview or the needed method is absent.
 */
#include "shell/win32/webview2_bridge_transport.h"

namespace zelvo::win32 {

shell::BridgeTransport webview2_bridge_transport() {
  // Reading a method into a local detaches it from its object, so apply passes webview back as
  // `this`. The listener hands deliver only event.data, not the event.
  return {
      // The message goes as an object; the host reads it back as JSON text.
      .post_expression =
          "(function () {\n"
          "    var webview = window.chrome && window.chrome.webview;\n"
          "    if (!webview || typeof webview.postMessage !== 'function') return null;\n"
          "    var postMessage = webview.postMessage, apply = Reflect.apply;\n"
          "    return function (message) { apply(postMessage, webview, [message]); };\n"
          "  })()",
      .answer_listener_expression =
          "(function () {\n"
          "    var webview = window.chrome && window.chrome.webview;\n"
          "    if (!webview || typeof webview.addEventListener !== 'function') return null;\n"
          "    var addEventListener = webview.addEventListener, apply = Reflect.apply;\n"
          "    return function (deliver) {\n"
          "      apply(addEventListener, webview, ['message', function (event) { deliver(event.data); }]);\n"
          "    };\n"
          "  })()",
  };
}

}  // namespace zelvo::win32
