/*
 * Builds one string of JavaScript by splicing five values, the run key, two message limits and two
 * transport expressions, between six fixed fragments. Each fragment but the last stops in the
 * middle of a var statement and the next opens with the semicolon that closes it, so the order of
 * the pieces is part of the syntax. In the page, a call gets an id, is measured against the limits
 * and goes out through the post expression. Its answer is matched by that id, either in a table
 * fed by the listener or straight from the post's promise.
 */
#include "hosting/injected_script.h"

#include <nlohmann/json.hpp>

#include <string>

#include "hosting/bridge_message.h"

namespace zelvo::hosting {

namespace {

// Runs before the page's own script. Everything it needs is captured at that moment, so a page
// that later replaces globals cannot redirect the transport or read the key off an object.
constexpr const char kScriptBeforeKey[] = R"js((function () {
  'use strict';
  if (window !== window.top) return;
  var runKey = )js";

// These captures bind the built-ins as they stand at document start, so they must come before the
// code that uses the local names. AnchorCtor and Encoder are read as properties of window: a view
// that lacks one gives undefined, which their users test for, instead of a ReferenceError that
// would stop the script.
constexpr const char kScriptAfterKey[] = R"js(;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var createObject = Object.create;
  var PromiseCtor = Promise;
  var ErrorCtor = Error;
  var URLCtor = URL;
  var AnchorCtor = window.HTMLAnchorElement;
  var stringify = JSON.stringify;
  var Encoder = window.TextEncoder;
  var maxMessageBytes = )js";

constexpr const char kScriptAfterMaxBytes[] = R"js(;
  var maxMessageDepth = )js";

constexpr const char kScriptAfterMaxDepth[] = R"js(;
  var post = )js";

constexpr const char kScriptAfterPost[] = R"js(;
  var listen = )js";

// The answer table is used only when listen accepted deliver. An entry goes in before post runs,
// so an answer that arrives during the post still finds it, and settle removes it, so a second
// answer by the other route is ignored. Without a listener, an answer with another id leaves the
// call waiting. A call refused by unreadable has already used its id, so posted ids rise but may
// have gaps. In the click handler, preventDefault comes after the scheme test, so links with other
// schemes keep the view's own behaviour.
constexpr const char kScriptAfterListener[] = R"js(;

  // Calls waiting for their answer, by id. No prototype, so the page cannot plant entries.
  var pending = createObject(null);
  var lastId = 0;

  // Rejections carry an Error whose message is the host's text, whatever form the transport used.
  function asError(reason) {
    // Duck-typed: an Error made in another realm is not an instance of this one's.
    if (reason !== null && typeof reason === 'object' && typeof reason.message === 'string') {
      return new ErrorCtor(reason.message);
    }
    return new ErrorCtor(String(reason));
  }

  function settle(id) {
    var waiting = pending[id];
    if (waiting) delete pending[id];
    return waiting;
  }

  // A failure answer's error: its text for people, its stable code for the page to decide by.
  function answerError(answer) {
    var error = new ErrorCtor(typeof answer.error === 'string' ? answer.error : String(answer.error));
    error.code = typeof answer.code === 'string' ? answer.code : 'failed';
    return error;
  }

  // An answer from the host: {id, ok: true, value} or {id, ok: false, code, error}. Anything else, or
  // an id that is not waiting, is ignored.
  function deliver(answer) {
    if (answer === null || typeof answer !== 'object' || typeof answer.id !== 'number') return;
    var waiting = settle(answer.id);
    if (!waiting) return;
    if (answer.ok === true) {
      waiting.resolve(answer.value === undefined ? null : answer.value);
    } else {
      waiting.reject(answerError(answer));
    }
  }
  var answersByListener = false;
  if (typeof listen === 'function') {
    try {
      listen(deliver);
      answersByListener = true;
    } catch (e) { /* answers then come only through the post's promise */ }
  }

  // Where answers come only as the post's promise, each call's answer is taken straight from it:
  // no table and no promise in between, which saves a good part of a small call's round trip.
  function answerOf(id) {
    return function (answer) {
      if (answer === null || typeof answer !== 'object' || answer.id !== id) return new PromiseCtor(function () {});
      if (answer.ok === true) return answer.value === undefined ? null : answer.value;
      throw answerError(answer);
    };
  }
  function failedPost(reason) { throw asError(reason); }

  // What the host would refuse to read (too large, too deep) or could never receive (a function):
  // such a call is refused here with the host's own text, since no answer would ever come for it.
  // One pass: the serialisation itself, whose replacer sees each value, and the holder it sits in,
  // before the value is written; the size is read off the text it makes.
  var tooLarge = 'the message is larger than ' + (maxMessageBytes / 1048576) + ' MiB';
  var tooDeep = 'the message nests deeper than ' + maxMessageDepth + ' levels';
  var hasNonAscii = Function.prototype.call.bind(RegExp.prototype.test, /[^\x00-\x7f]/);
  function unreadable(message) {
    var ancestors = [];  // the objects being written, outermost first
    var values = 0;
    var refusal = null;
    var stop = {};
    function check(key, value) {
      var type = typeof value;
      if (type === 'function' || type === 'symbol' || type === 'bigint') {
        refusal = 'the message holds a value JSON cannot carry (a ' + type + ')';
      } else if (++values > maxMessageBytes) {
        // Each value written takes at least a byte.
        refusal = tooLarge;
      } else if (value !== null && type === 'object') {
        while (ancestors.length && ancestors[ancestors.length - 1] !== this) ancestors.pop();
        // A cycle never ends: it nests deeper than any cap.
        if (ancestors.length >= maxMessageDepth || ancestors.indexOf(value) !== -1) refusal = tooDeep;
        else ancestors.push(value);
      }
      if (refusal !== null) throw stop;
      return value;
    }
    var text;
    try { text = stringify(message, check); } catch (e) { return refusal !== null ? refusal : 'the message is not JSON'; }
    // A UTF-16 unit takes one to three bytes in UTF-8: the exact count is needed only in between.
    if (text.length > maxMessageBytes) return tooLarge;
    if (text.length * 3 <= maxMessageBytes || !hasNonAscii(text)) return null;
    var bytes = Encoder ? new Encoder().encode(text).length : text.length;
    return bytes > maxMessageBytes ? tooLarge : null;
  }

  function invoke(cmd, args) {
    if (typeof post !== 'function') return PromiseCtor.reject(new ErrorCtor('the host bridge is not available'));
    var id = ++lastId;
    var message = { id: id, key: runKey, cmd: String(cmd), args: args === undefined || args === null ? {} : args };
    var problem = unreadable(message);
    if (problem !== null) return PromiseCtor.reject(new ErrorCtor('the call could not be read: ' + problem));
    if (!answersByListener) {
      var posted;
      try {
        posted = post(message);
      } catch (e) {
        return PromiseCtor.reject(asError(e));
      }
      if (posted !== null && typeof posted === 'object' && typeof posted.then === 'function')
        return posted.then(answerOf(id), failedPost);
      return new PromiseCtor(function () {});  // no answer will come
    }
    return new PromiseCtor(function (resolve, reject) {
      pending[id] = { resolve: resolve, reject: reject };
      var sent;
      try {
        sent = post(message);
      } catch (e) {
        settle(id);
        reject(asError(e));
        return;
      }
      if (sent !== null && typeof sent === 'object' && typeof sent.then === 'function') {
        sent.then(deliver, function (reason) {
          var waiting = settle(id);
          if (waiting) waiting.reject(asError(reason));
        });
      }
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

// Both transport expressions are pasted in as source, unescaped, so each has to be a complete
// JavaScript expression. They are evaluated before the globals are defined, and one that throws
// there leaves the page without window.zelvo.
std::string injected_bridge_script(const std::string& run_key, const shell::BridgeTransport& transport) {
  // A JSON string is a valid script string literal; dump escapes anything that could end it.
  std::string script(kScriptBeforeKey);
  // dump also writes the surrounding quotes, which is why the fragments on either side have none.
  // It throws when the key is not valid UTF-8.
  script += nlohmann::json(run_key).dump();
  script += kScriptAfterKey;
  // With a limit of 12, a text of 4 UTF-16 units passes at once, since 4 * 3 is 12, and one of 13
  // units is refused at once. One of 5 to 12 units is encoded and counted only if it holds a
  // non-ASCII character.
  script += std::to_string(kMaxBridgeMessageBytes);
  script += kScriptAfterMaxBytes;
  // The message object is level 1 and its args object level 2, the same count JsonReader keeps.
  // With a limit of 3, args may hold an array of numbers, but an array inside that array is
  // refused.
  script += std::to_string(kMaxBridgeMessageDepth);
  script += kScriptAfterMaxDepth;
  // The script calls this as plain post(message), with no object in front, so a method that needs
  // its receiver must be bound or wrapped in the expression. With null in its place, invoke
  // rejects every call.
  script += transport.post_expression.empty() ? "null" : transport.post_expression;
  script += kScriptAfterPost;
  // null is not a function, so answersByListener stays false and answers are taken from the post's
  // promise. A listener that throws while registering ends in the same mode.
  script += transport.answer_listener_expression.empty() ? "null" : transport.answer_listener_expression;
  script += kScriptAfterListener;
  return script;
}

}  // namespace zelvo::hosting
