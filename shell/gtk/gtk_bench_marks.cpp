/*
 * Prints benchmark time marks to standard error from two sources: a GTK signal for the window's
 * first map, and a script injected into the page. The script posts its marks to one message
 * handler, which passes them on as JSON, and times round trips against a second handler that
 * answers a constant. Each timing is the median of five batch means after a warm-up batch, so a
 * small-call figure costs 600 calls and the large one 24. Both installers must run before what
 * they observe: the window's first map and the page load.
 */
#include "shell/gtk/gtk_bench_marks.h"

#include <cstdio>
#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_ptr.h"

namespace zelvo::shell::gtk {
namespace {

// The script below spells both handler names out again, so a rename has to be made there too.
// Without the mark handler the script returns at once and prints nothing.
constexpr char kMarkHandlerName[] = "zelvoBenchMark";
constexpr char kBareBridgeName[] = "zelvoBareBridge";

// Runs in the top frame at document start. The page's inline script runs its boot before
// DOMContentLoaded, so two frames after it the booted view and status line are on screen. Round trips
// are timed in batches: performance.now() is coarse in WebKit.
constexpr char kMarkScriptBeforeDelay[] = R"js((function () {
  'use strict';
  if (window !== window.top) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var markHandler = handlers && handlers.zelvoBenchMark;
  if (!markHandler) return;
  function mark(name, value) { markHandler.postMessage({ name: name, value: value === undefined ? null : value }); }
  function bare(args) {
    return handlers.zelvoBareBridge.postMessage({ id: 1, key: 'bench', cmd: 'get_minimize_to_tray', args: args });
  }
  function call(args) {
    if (window.zelvo) return window.zelvo.invoke('get_minimize_to_tray', args);
    return bare(args);
  }
  async function meanOfBatch(send, args, count) {
    var started = performance.now();
    for (var i = 0; i < count; i++) await send(args);
    return (performance.now() - started) / count;
  }
  async function medianOfBatches(send, args, batches, count) {
    await meanOfBatch(send, args, count);  // warm-up
    var means = [];
    for (var i = 0; i < batches; i++) means.push(await meanOfBatch(send, args, count));
    means.sort(function (a, b) { return a - b; });
    return means[Math.floor(means.length / 2)];
  }
  async function timeBridge() {
    try {
      var small = await medianOfBatches(call, {}, 5, 100);
      var large = await medianOfBatches(call, { pad: 'x'.repeat(1000000) }, 5, 4);
      var bareSmall = await medianOfBatches(bare, {}, 5, 100);
      mark('bridge', { small: small, large: large, bareSmall: bareSmall });
    } catch (e) {
      mark('bridge', { error: String(e && e.message || e) });
    }
  }
  document.addEventListener('DOMContentLoaded', function () {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        mark('booted');
        setTimeout(timeBridge, )js";

constexpr char kMarkScriptAfterDelay[] = R"js();
      });
    });
  });
})();
)js";

void print_mark(const char* json) {
  std::fprintf(stderr, "zelvo-mark %lld %s\n", static_cast<long long>(g_get_monotonic_time()), json);
  std::fflush(stderr);
}

void on_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  // Indent 0 keeps the JSON on one line, so that a mark stays one line of output. A value with no
  // JSON form gives null here.
  const GCharPtr json(jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0));
  print_mark(json ? json.get() : "null");
}

// The least any bridge does: read the message once as JSON, answer a small value.
gboolean answer_bare_bridge(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  const GCharPtr json(jsc_value_to_json(message, 0));
  // A JSC value belongs to a context, so the answer is made in the one the message came from.
  const GObjectPtr<JSCValue> answer(
      jsc_value_new_from_json(jsc_value_get_context(message), "{\"id\":1,\"ok\":true,\"value\":true}"));
  webkit_script_message_reply_return_value(reply, answer.get());
  // TRUE tells WebKit that the reply is dealt with here.
  return TRUE;
}

gboolean on_first_map(GtkWidget* window, GdkEvent*, gpointer) {
  print_mark("{\"name\":\"mapped\"}");
  // Later maps, such as a show after a hide, must not print again. The match is on function and
  // data together, so the null here has to equal the data given at the connect.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&on_first_map), nullptr);
  return FALSE;
}

}  // namespace

void install_bench_window_mark(GtkWidget* window) {
  g_signal_connect(window, "map-event", G_CALLBACK(&on_first_map), nullptr);
}

void install_bench_page_marks(WebKitUserContentManager* content, int bridge_delay_ms) {
  // The delay is written as digits between the two halves: 1500 yields "setTimeout(timeBridge,
  // 1500);".
  const std::string source = kMarkScriptBeforeDelay + std::to_string(bridge_delay_ms) + kMarkScriptAfterDelay;
  const WebKitUserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                          nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  // Connected before the handler is registered, so that no message can arrive without a listener.
  g_signal_connect(content, (std::string("script-message-received::") + kMarkHandlerName).c_str(), G_CALLBACK(&on_mark),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kMarkHandlerName);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBareBridgeName).c_str(),
                   G_CALLBACK(&answer_bare_bridge), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBareBridgeName, nullptr);
}

}  // namespace zelvo::shell::gtk
