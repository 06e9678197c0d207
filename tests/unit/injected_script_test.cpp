#include "hosting/injected_script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the script in Node with stand-ins for the page's window, the message handler and click
// events; the harness asserts and exits non-zero on the first difference.
constexpr const char kHarness[] = R"js(
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');
const script = fs.readFileSync(process.argv[2], 'utf8');
const KEY = process.argv[3];

class HTMLAnchorElement {
  constructor(href, target) { this.href = href === undefined ? '' : href; this.target = target || ''; this.hasHref = href !== undefined; }
  hasAttribute(name) { return name === 'href' && this.hasHref; }
}
class Span {}

function makePage(isTop) {
  const page = { posted: [], reply: () => Promise.resolve(null), click: null };
  const sandbox = {
    URL, HTMLAnchorElement,
    webkit: { messageHandlers: { zelvo: { postMessage(message) { page.posted.push(JSON.parse(JSON.stringify(message))); return page.reply(message); } } } },
    addEventListener(type, listener) { if (type === 'click') page.click = listener; },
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

(async () => {
  const page = makePage(true);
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

  // Transport: key, name and arguments; results and errors come back as the host gave them.
  page.reply = () => Promise.resolve(true);
  assert.strictEqual(await w.zelvo.invoke('get_autostart'), true);
  assert.deepStrictEqual(page.posted.pop(), { key: KEY, cmd: 'get_autostart', args: {} });
  page.reply = () => Promise.resolve(undefined);
  assert.strictEqual(await w.__zelvo_ipc.invoke('set_autostart', { enabled: false }), null);
  assert.deepStrictEqual(page.posted.pop(), { key: KEY, cmd: 'set_autostart', args: { enabled: false } });
  const PageError = vm.runInContext('Error', w);
  for (const reason of [new Error('Command nope not found'), 'Command nope not found']) {
    page.reply = () => Promise.reject(reason);
    await assert.rejects(w.zelvo.invoke('nope'), (e) => e instanceof PageError && e.message === 'Command nope not found');
  }

  // The URL opener: the application goes along only when given.
  page.reply = () => Promise.resolve(null);
  await w.zelvo.openUrl('https://zelvovpn.com/');
  assert.deepStrictEqual(page.posted.pop(), { key: KEY, cmd: 'plugin:opener|open_url', args: { url: 'https://zelvovpn.com/' } });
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
    assert.deepStrictEqual(click(page, path, options), expected, name);
  }

  // Frames other than the top one get nothing.
  const frame = makePage(false);
  assert.strictEqual(frame.window.zelvo, undefined);
  assert.strictEqual(frame.click, null);
  console.log('ok');
})().catch((e) => { console.error(e && e.stack || e); process.exit(1); });
)js";

TEST(InjectedScriptTest, DefinesTheBridgeAndRoutesOutwardLinkClicksInNode) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "Node.js is not installed";
  const fs::path dir = fs::temp_directory_path() / ("zelvo-script-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::ofstream(dir / "bridge.js") << zelvo::hosting::injected_bridge_script(key);
  std::ofstream(dir / "harness.js") << kHarness;

  const std::string command =
      "/usr/bin/node '" + (dir / "harness.js").string() + "' '" + (dir / "bridge.js").string() + "' " + key + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  fs::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output, "ok\n");
}

TEST(InjectedScriptTest, KeyIsWrittenAsAStringLiteral) {
  const std::string script = zelvo::hosting::injected_bridge_script("ab\"cd");
  EXPECT_NE(script.find(R"(var runKey = "ab\"cd";)"), std::string::npos);
}

}  // namespace
