#include "hosting/injected_script.h"

#include <nlohmann/json.hpp>

namespace zelvo::hosting {

namespace {

// Runs before the page's own script. Everything it needs is captured at that moment, so a page
// that later replaces globals cannot redirect the transport or read the key off an object.
constexpr const char kScriptBeforeKey[] = R"js((function () {
  'use strict';
  if (window !== window.top) return;
  var runKey = )js";

constexpr const char kScriptAfterKey[] = R"js(;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.zelvo;
  var post = handler && handler.postMessage;
  var apply = Reflect.apply;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var PromiseCtor = Promise;
  var ErrorCtor = Error;
  var URLCtor = URL;
  var AnchorCtor = window.HTMLAnchorElement;

  // Rejections carry an Error whose message is the host's text, whatever form the transport used.
  function asError(reason) {
    // Duck-typed: an Error made in another realm is not an instance of this one's.
    if (reason !== null && typeof reason === 'object' && typeof reason.message === 'string') {
      return new ErrorCtor(reason.message);
    }
    return new ErrorCtor(String(reason));
  }

  function invoke(cmd, args) {
    if (!post) return PromiseCtor.reject(new ErrorCtor('the host bridge is not available'));
    var message = { key: runKey, cmd: String(cmd), args: args === undefined || args === null ? {} : args };
    var sent;
    try {
      sent = apply(post, handler, [message]);
    } catch (e) {
      return PromiseCtor.reject(asError(e));
    }
    return PromiseCtor.resolve(sent).then(function (value) {
      return value === undefined ? null : value;
    }, function (reason) {
      throw asError(reason);
    });
  }

  function openUrl(url, app) {
    var args = { url: url };
    if (app !== undefined && app !== null) args['with'] = app;
    return invoke('plugin:opener|open_url', args);
  }

  function defineGlobal(name, value) {
    defineProperty(window, name, { value: freeze(value), writable: false, configurable: false, enumerable: false });
  }
  defineGlobal('__zelvo_ipc', { invoke: invoke });
  defineGlobal('zelvo', { invoke: invoke, openUrl: openUrl });

  // Outward links go to the desktop's handlers instead of replacing the page. Listening in the
  // bubbling phase lets a page handler that cancelled the click keep it.
  var outwardSchemes = { 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (AnchorCtor && path[i] instanceof AnchorCtor) { anchor = path[i]; break; }
    }
    if (!anchor || !anchor.hasAttribute('href') || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URLCtor(anchor.href); } catch (e) { return; }
    if (!outwardSchemes[url.protocol]) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
)js";

}  // namespace

std::string injected_bridge_script(const std::string& run_key) {
  // A JSON string is a valid script string literal; dump escapes anything that could end it.
  return std::string(kScriptBeforeKey) + nlohmann::json(run_key).dump() + kScriptAfterKey;
}

}  // namespace zelvo::hosting
