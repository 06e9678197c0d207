/*
 * Runs the generated bridge script in Node, inside a made-up page, and checks separately how the
 * key is written into the script text. The Node test generates the script once per transport,
 * writes both and the harness to a temporary directory and starts one process on them. In the
 * harness, makePage loads a script into a fresh vm context that offers both transports and records
 * posted messages; the expressions built into the script decide which transport carries the calls.
 * Node reports back through its exit status and output.
 */
#include "hosting/injected_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/node_script.h"

namespace {

namespace fs = std::filesystem;

// Runs the script in Node with stand-ins for the page's window, the message handler and click
// events; the harness asserts and exits non-zero on the first difference.
constexpr const char kHarness[] = R"js(
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');
const promiseScript = fs.readFileSync(process.argv[2], 'utf8');
const listenerScript = fs.readFileSync(process.argv[3], 'utf8');
const KEY = process.argv[4];

class HTMLAnchorElement {
  constructor(href, target) { this.href = href === undefined ? '' : href; this.target = target || ''; this.hasHref = href !== undefined; }
  hasAttribute(name) { return name === 'href' && this.hasHref; }
}
class Span {}

// The host's side: `answer(message)` gives {ok, value | error} for a posted call, or null to leave it unanswered.
function makePage(script, isTop) {
  const page = { posted: [], answer: () => ({ ok: true, value: null }), click: null, listeners: [] };
  const reply = (message) => {
    const result = page.answer(message);
    return result === null ? null : Object.assign({ id: message.id }, result);
  };
  const sandbox = {
    URL, HTMLAnchorElement,
    // A transport whose post returns a promise of the answer.
    webkit: { messageHandlers: { zelvo: { postMessage(message) {
      page.posted.push(JSON.parse(JSON.stringify(message)));
      if ('raw' in page) return Promise.resolve(page.raw);
      const answer = reply(message);
      return answer === null ? new Promise(() => {}) : Promise.resolve(answer);
    } } } },
    // A transport that answers through a message event, later and in any order.
    chrome: { webview: {
      postMessage(message) { page.posted.push(JSON.parse(JSON.stringify(message))); page.queued.push(reply(message)); },
      addEventListener(type, listener) { if (type === 'message') page.listeners.push(listener); },
    } },
    addEventListener(type, listener) { if (type === 'click') page.click = listener; },
  };
  page.queued = [];
  page.flush = (order) => {
    const answers = page.queued.splice(0);
    if (order === 'reversed') answers.reverse();
    for (const data of answers) if (data !== null) for (const l of page.listeners) l({ data });
  };
  sandbox.window = sandbox;
  sandbox.top = isTop ? sandbox : {};
  vm.createContext(sandbox);
  vm.runInContext(script, sandbox);
  page.window = sandbox;
  return page;
}

function click(page, path, options) {
  const event = Object.assign({ defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false,
    composedPath() { return path; }, preventDefault() { this.prevented = true; } }, options || {});
  page.posted.length = 0;
  page.click(event);
  return { prevented: !!event.prevented, posted: page.posted.slice() };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

(async () => {
  const page = makePage(promiseScript, true);
  const w = page.window;

  // The objects, read-only and without the key on them.
  assert.deepStrictEqual(Object.keys(w.zelvo).sort(), ['invoke', 'openUrl']);
  assert.deepStrictEqual(Object.keys(w.__zelvo_ipc), ['invoke']);
  assert.ok(!JSON.stringify(Object.getOwnPropertyNames(w)).includes(KEY));
  assert.ok(Object.isFrozen(w.zelvo) && Object.isFrozen(w.__zelvo_ipc));
  const original = w.zelvo;
  vm.runInContext('window.zelvo = {}; delete window.__zelvo_ipc;', w);
  assert.strictEqual(w.zelvo, original);
  assert.ok(w.__zelvo_ipc);
  // Replacing the transport after the start changes nothing: it was captured.
  vm.runInContext('window.webkit.messageHandlers.zelvo.postMessage = function () { throw new Error("hijacked"); };', w);

  // Transport: id, key, name and arguments; results and errors come back as the host gave them.
  page.answer = () => ({ ok: true, value: true });
  assert.strictEqual(await w.zelvo.invoke('get_autostart'), true);
  assert.deepStrictEqual(page.posted.pop(), { id: 1, key: KEY, cmd: 'get_autostart', args: {} });
  page.answer = () => ({ ok: true });
  assert.strictEqual(await w.__zelvo_ipc.invoke('set_autostart', { enabled: false }), null);
  assert.deepStrictEqual(page.posted.pop(), { id: 2, key: KEY, cmd: 'set_autostart', args: { enabled: false } });
  const PageError = vm.runInContext('Error', w);
  page.answer = () => ({ ok: false, code: 'not_found', error: 'Command nope not found' });
  await assert.rejects(w.zelvo.invoke('nope'),
    (e) => e instanceof PageError && e.message === 'Command nope not found' && e.code === 'not_found');
  // An answer without a code (an older host) still rejects with one.
  page.answer = () => ({ ok: false, error: 'refused' });
  await assert.rejects(w.zelvo.invoke('nope'), (e) => e.code === 'failed');
  // An answer naming another call, or not an answer at all, settles nothing.
  for (const stray of [{ id: 99, ok: true, value: 1 }, { ok: true, value: 1 }, { id: '5', ok: true }, 'text', null]) {
    page.raw = stray;
    let settled = false;
    const call = w.zelvo.invoke('get_autostart').then(() => { settled = true; }, () => { settled = true; });
    void call;
    await tick();
    assert.strictEqual(settled, false, JSON.stringify(stray));
  }
  delete page.raw;
  // A post that fails or never answers.
  page.answer = () => null;
  let unanswered = false;
  w.zelvo.invoke('get_autostart').then(() => { unanswered = true; }, () => { unanswered = true; });
  await tick();
  assert.strictEqual(unanswered, false);
  page.raw = Promise.reject(new Error('the view went away'));
  await assert.rejects(w.zelvo.invoke('get_autostart'), (e) => e instanceof PageError && e.message === 'the view went away');
  delete page.raw;

  // The URL opener: the application goes along only when given.
  page.answer = () => ({ ok: true, value: null });
  await w.zelvo.openUrl('https://zelvovpn.com/');
  assert.deepStrictEqual(page.posted.pop().args, { url: 'https://zelvovpn.com/' });
  await w.zelvo.openUrl('https://zelvovpn.com/', 'firefox');
  assert.deepStrictEqual(page.posted.pop().args, { url: 'https://zelvovpn.com/', with: 'firefox' });

  // Link clicks.
  const blank = new HTMLAnchorElement('HTTPS://Example.com/a b', '_blank');
  const plain = new HTMLAnchorElement('https://example.com/');
  const opened = (url) => ({ prevented: true, posted: [{ key: KEY, cmd: 'plugin:opener|open_url', args: { url } }] });
  const ignored = { prevented: false, posted: [] };
  const cases = [
    ['target _blank, https', [new Span(), blank, new Span()], {}, opened('https://example.com/a%20b')],
    ['plain click', [plain], {}, ignored],
    ['ctrl', [plain], { ctrlKey: true }, opened('https://example.com/')],
    ['shift', [plain], { shiftKey: true }, opened('https://example.com/')],
    ['meta', [blank], { metaKey: true }, ignored],
    ['alt', [blank], { altKey: true }, ignored],
    ['middle button', [blank], { button: 1 }, ignored],
    ['already cancelled', [blank], { defaultPrevented: true }, ignored],
    ['nearest anchor wins', [new HTMLAnchorElement('mailto:a@b.c', '_blank'), blank], {}, opened('mailto:a@b.c')],
    ['tel', [new HTMLAnchorElement('tel:+100', '_blank')], {}, opened('tel:+100')],
    ['custom scheme', [new HTMLAnchorElement('hiddify://import/x', '_blank')], {}, ignored],
    ['file', [new HTMLAnchorElement('file:///etc/passwd', '_blank')], {}, ignored],
    ['no anchor', [new Span()], {}, ignored],
    ['anchor without href', [new HTMLAnchorElement(undefined, '_blank')], {}, ignored],
  ];
  for (const [name, path, options, expected] of cases) {
    const got = click(page, path, options);
    for (const message of got.posted) delete message.id;
    assert.deepStrictEqual(got, expected, name);
  }

  // Frames other than the top one get nothing.
  const frame = makePage(promiseScript, false);
  assert.strictEqual(frame.window.zelvo, undefined);
  assert.strictEqual(frame.click, null);

  // Answers by message event, matched by id whatever their order.
  const events = makePage(listenerScript, true);
  events.answer = (message) => ({ ok: true, value: message.cmd });
  const first = events.window.zelvo.invoke('first');
  const second = events.window.zelvo.invoke('second');
  events.flush('reversed');
  assert.deepStrictEqual(await Promise.all([first, second]), ['first', 'second']);
  events.answer = () => ({ ok: false, error: 'refused' });
  const refused = events.window.zelvo.invoke('x');
  events.flush();
  await assert.rejects(refused, (e) => e.message === 'refused');
  // A second answer for a settled call is ignored.
  events.answer = (message) => ({ ok: true, value: message.id });
  const once = events.window.zelvo.invoke('y');
  const copy = events.queued[0];
  events.flush();
  for (const l of events.listeners) l({ data: Object.assign({}, copy, { value: 'again' }) });
  assert.strictEqual(await once, copy.value);
  console.log('ok');
})().catch((e) => { console.error(e && e.stack || e); process.exit(1); });
)js";

// The two shapes a backend's transport takes: answers through the post's promise (WebKitGTK), or
// through a message listener (WebView2).
const zelvo::shell::BridgeTransport kPromiseTransport{
    .post_expression =
        "(function () { var h = window.webkit.messageHandlers.zelvo, p = h.postMessage;"
        " return function (m) { return Reflect.apply(p, h, [m]); }; })()",
    .answer_listener_expression = "null",
};
// Here a post returns nothing, and the answer arrives as the data of a later message event. Both
// functions are taken from the webview when the expression is evaluated, so replacing them later
// does not change the bridge; Reflect.apply supplies the receiver that the detached functions
// need. An event has no tie to the post that caused it, so the id must do the matching: the
// harness flushes the answers to 'first' and 'second' in reverse and expects each promise to get
// its own name.
const zelvo::shell::BridgeTransport kListenerTransport{
    .post_expression =
        "(function () { var w = window.chrome.webview, p = w.postMessage;"
        " return function (m) { Reflect.apply(p, w, [m]); }; })()",
    .answer_listener_expression =
        "(function () { var w = window.chrome.webview, add = w.addEventListener;"
        " return function (deliver) { Reflect.apply(add, w, ['message',"
        " function (e) { deliver(e.data); }]); }; })()",
};

// The harness stops at its first failed assertion, so the listener checks near its end say nothing
// until the earlier ones pass. The order of its calls counts too: it expects ids 1 and 2 from the
// first two invokes, so a call put in front of them breaks those checks. Calls that must stay
// unanswered are judged after one setImmediate turn, since awaiting them would never end.
TEST(InjectedScriptTest, DefinesTheBridgeAndRoutesOutwardLinkClicksInNode) {
  // Skips before anything is written, so a machine without Node gets no leftover directory. This
  // exact path must be executable; a Node installed elsewhere does not count.
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "Node.js is not installed";
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("zelvo-script-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // 64 hexadecimal digits, with nothing that a command line or a JavaScript string would treat
  // specially, so the key can be passed unquoted below. The harness compares it with the key field
  // of posted messages and checks that no property name on the page's window contains it.
  const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  // The stream is a temporary that is destroyed at the end of the statement, which flushes and
  // closes the file before Node starts. A named stream could still hold text in its buffer.
  std::ofstream(dir / "promise.js") << zelvo::hosting::injected_bridge_script(key, kPromiseTransport);
  std::ofstream(dir / "listener.js") << zelvo::hosting::injected_bridge_script(key, kListenerTransport);
  std::ofstream(dir / "harness.js") << kHarness;

  // The order is fixed by the harness: argv[2] is the promise script, argv[3] the listener script
  // and argv[4] the key. With the two scripts swapped, the first awaited call would get no answer,
  // as nothing flushes the queued events at that point. The single quotes keep a path with spaces
  // in one piece.
  const auto run =
      zelvo::testing::run_node("'" + (dir / "harness.js").string() + "' '" + (dir / "promise.js").string() + "' '" +
                               (dir / "listener.js").string() + "' " + key);
  // Removed before the checks, so a failed check leaves nothing behind; the captured output is
  // then what remains to explain it.
  fs::remove_all(dir);
  EXPECT_TRUE(run.exited_zero) << run.output;
  // The exit status alone is not enough. A failed assertion exits with 1, but if an awaited
  // promise never settles, Node runs out of work and exits with 0 without reaching the last line,
  // which prints ok. The output is then empty and this check fails.
  EXPECT_EQ(run.output, "ok\n");
}

// A quotation mark in the key must be escaped, or the literal would end after ab and the script
// would not parse.
TEST(InjectedScriptTest, KeyIsWrittenAsAStringLiteral) {
  const std::string script = zelvo::hosting::injected_bridge_script("ab\"cd", kPromiseTransport);
  // The raw string keeps the backslash, so the five-character key must appear as six characters
  // between the quotes. The name runKey and the spacing are part of the match, so renaming that
  // variable in the script fails this test.
  EXPECT_NE(script.find(R"(var runKey = "ab\"cd";)"), std::string::npos);
}

}  // namespace
