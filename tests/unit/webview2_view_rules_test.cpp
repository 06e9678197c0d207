// The plain-text parts of the WebView2 view, checked on Linux: the answer headers for served
// files, which URLs count as the app origin, the origin-limited bridge script with the WebView2
// transport (run in Node against a stand-in chrome.webview), and the demo certificate rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/asset_server.h"
#include "hosting/injected_script.h"
#include "shell/win32/webview2_app_origin.h"
#include "shell/win32/webview2_bridge_transport.h"
#include "shell/win32/webview2_dev_certificate.h"
#include "shell/win32/webview2_resource_response.h"
#include "tests/unit/node_script.h"

namespace {

namespace fs = std::filesystem;
using zelvo::win32::http_reason_phrase;
using zelvo::win32::is_loopback_https_url;
using zelvo::win32::same_pem_certificate;
using zelvo::win32::script_for_origin_only;
using zelvo::win32::trusts_dev_certificate;
using zelvo::win32::url_is_on_origin;
using zelvo::win32::web_resource_header_block;

// There is no slash at the end, because the guarded script compares this text with
// window.location.origin, which has none.
constexpr char kOrigin[] = "http://zelvo.localhost";

// A header that could break the block's line structure is dropped by itself, and the headers
// around it stay in their order.
TEST(WebView2ResourceResponse, HeaderBlockHasOneLinePerHeaderAndLeavesOutWhatWouldSplitIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string block;
  };
  // Written out as it is, the value "a\nSet-Cookie: b" would become a second header, so X-A
  // disappears and X-B remains. An empty value is legal and kept, but an empty name is not. The
  // NUL case passes the length 3, since the literal would otherwise end at the NUL and test only
  // "a".
  const std::vector<Case> cases = {
      {"none", {}, ""},
      {"in order",
       {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", kOrigin}},
       "Content-Type: text/html\r\nAccess-Control-Allow-Origin: http://zelvo.localhost\r\n"},
      {"empty value kept", {{"X-Empty", ""}}, "X-Empty: \r\n"},
      {"line feed in value", {{"X-A", "a\nSet-Cookie: b"}, {"X-B", "b"}}, "X-B: b\r\n"},
      {"carriage return in value", {{"X-A", "a\rb"}}, ""},
      {"NUL in value", {{"X-A", std::string("a\0b", 3)}}, ""},
      {"colon in name", {{"X-A: b", "c"}}, ""},
      {"space in name", {{"X A", "c"}}, ""},
      {"empty name", {{"", "c"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(web_resource_header_block(c.headers), c.block) << c.name;
}

TEST(WebView2ResourceResponse, ServedPageKeepsEveryHeaderIncludingThePolicy) {
  const auto server = zelvo::hosting::AssetServer::from_build([] { return std::uint64_t{7}; });
  for (const char* path : {"/", "/index.html", "/logo.png"}) {
    const auto served = server.serve(path);
    ASSERT_TRUE(served.ok()) << path;
    const std::string block = web_resource_header_block(served->headers);
    std::string expected;
    // Put together by hand from the same headers, so a header that web_resource_header_block drops
    // from a real answer shows up as a difference.
    for (const auto& [name, value] : served->headers) expected += name + ": " + value + "\r\n";
    EXPECT_EQ(block, expected) << path;
    // The policy is expected exactly when the resolved key is the page, so the image must come
    // without it. The key is compared, not the requested path, because "/" can lead to the same
    // page.
    const bool html = served->key == "/index.html";
    EXPECT_EQ(block.find("Content-Security-Policy: default-src 'self'") != std::string::npos, html) << path;
    EXPECT_EQ(http_reason_phrase(served->status), "OK");
  }
}

TEST(WebView2ResourceResponse, ReasonPhrases) {
  EXPECT_EQ(http_reason_phrase(200), "OK");
  EXPECT_EQ(http_reason_phrase(404), "Not Found");
  EXPECT_EQ(http_reason_phrase(500), "Internal Server Error");
  // A status without a known phrase gets a fixed fallback, not an empty text.
  EXPECT_EQ(http_reason_phrase(299), "Unknown");
}

TEST(WebView2AppOrigin, OnlyUrlsOfTheOriginItself) {
  struct Case {
    const char* url;
    bool on_origin;
  };
  const Case cases[] = {
      {"http://zelvo.localhost", true},
      {"http://zelvo.localhost/", true},
      {"http://zelvo.localhost/index.html?x=1#top", true},
      {"http://zelvo.localhost?x", true},
      {"http://zelvo.localhost#x", true},
      {"HTTP://Zelvo.LocalHost/index.html", true},
      {"https://zelvo.localhost/", false},
      {"http://zelvo.localhost.example.com/", false},
      {"http://zelvo.localhost@example.com/", false},
      {"http://zelvo.localhost:8080/", false},
      {"http://zelvo.local/", false},
      {"http://evil.example/http://zelvo.localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_is_on_origin(c.url, kOrigin), c.on_origin) << c.url;
  // An empty origin is a prefix of every URL, so it has to be refused on its own.
  EXPECT_FALSE(url_is_on_origin("http://zelvo.localhost/", ""));
}

TEST(WebView2AppOrigin, OriginIsWrittenAsAnInertStringLiteral) {
  const std::string script = script_for_origin_only("run();", "a\"b\\c</script>\n");
  EXPECT_EQ(script, "if (window.location.origin === \"a\\u0022b\\u005cc\\u003c/script\\u003e\\u000a\") {\nrun();\n}\n");
}

// Runs the page's bridge script, limited to the app origin and with the WebView2 transport, in Node
// documents of several origins; chrome.webview is a stand-in whose posted messages the harness
// answers by message event, as PostWebMessageAsJson does.
constexpr const char kHarness[] = R"js(
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');
const script = fs.readFileSync(process.argv[2], 'utf8');
const KEY = process.argv[3];

function makeDocument(origin, withWebview) {
  const doc = { posted: [], listeners: [] };
  const sandbox = { URL, HTMLAnchorElement: class {}, location: { origin }, addEventListener() {} };
  if (withWebview) {
    sandbox.chrome = { webview: {
      postMessage(message) { doc.posted.push(JSON.parse(JSON.stringify(message))); },
      addEventListener(type, listener) { if (type === 'message') doc.listeners.push(listener); },
    } };
  }
  sandbox.window = sandbox;
  sandbox.top = sandbox;
  vm.createContext(sandbox);
  vm.runInContext(script, sandbox);
  doc.window = sandbox;
  doc.answer = (json) => { for (const l of doc.listeners) l({ data: JSON.parse(json) }); };
  return doc;
}

(async () => {
  // Another origin gets neither the objects nor a listener; nothing is posted.
  for (const origin of ['https://zelvo.localhost', 'http://evil.example', 'null']) {
    const other = makeDocument(origin, true);
    assert.strictEqual(other.window.zelvo, undefined, origin);
    assert.strictEqual(other.window.__zelvo_ipc, undefined, origin);
    assert.strictEqual(other.listeners.length, 0, origin);
  }

  // The app origin: calls go out through chrome.webview.postMessage and come back by id.
  const doc = makeDocument('http://zelvo.localhost', true);
  assert.strictEqual(doc.listeners.length, 1);
  // Replacing chrome.webview later changes nothing: both ends were captured.
  vm.runInContext('window.chrome.webview = { postMessage() { throw new Error("hijacked"); } };', doc.window);
  const first = doc.window.zelvo.invoke('get_autostart');
  const second = doc.window.__zelvo_ipc.invoke('set_autostart', { enabled: true });
  assert.deepStrictEqual(doc.posted, [
    { id: 1, key: KEY, cmd: 'get_autostart', args: {} },
    { id: 2, key: KEY, cmd: 'set_autostart', args: { enabled: true } },
  ]);
  // What the host posts back is the command bridge's answer text.
  doc.answer('{"id":2,"ok":false,"error":"RegCreateKeyEx failed: 5"}');
  doc.answer('{"id":1,"ok":true,"value":true}');
  assert.strictEqual(await first, true);
  await assert.rejects(second, (e) => e.message === 'RegCreateKeyEx failed: 5');

  // Without chrome.webview (a runtime that has no web messages) calls fail instead of hanging.
  const bare = makeDocument('http://zelvo.localhost', false);
  await assert.rejects(bare.window.zelvo.invoke('get_autostart'), (e) => e.message === 'the host bridge is not available');
  console.log('ok');
})().catch((e) => { console.error(e && e.stack || e); process.exit(1); });
)js";

// Joins the real pieces: the injected bridge script with the WebView2 transport, wrapped by
// script_for_origin_only, is written to a file and loaded by the harness above into one sandbox
// for each origin.
TEST(WebView2AppOrigin, BridgeScriptRunsOnlyOnTheAppOriginAndTalksThroughChromeWebviewInNode) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "Node.js is not installed";
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("zelvo-webview2-script-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The same value goes into the script and to the harness, which expects it in the key field of
  // each posted message.
  const std::string key = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
  // Both streams are temporaries, so each file is flushed and closed at the end of its statement,
  // before Node reads it.
  std::ofstream(dir / "bridge.js") << script_for_origin_only(
      zelvo::hosting::injected_bridge_script(key, zelvo::win32::webview2_bridge_transport()), kOrigin);
  std::ofstream(dir / "harness.js") << kHarness;

  // The harness finds the script path in process.argv[2] and the key in process.argv[3], so the
  // order of the arguments matters. The quotes keep a temporary folder with spaces in its name in
  // one piece.
  const auto run =
      zelvo::testing::run_node("'" + (dir / "harness.js").string() + "' '" + (dir / "bridge.js").string() + "' " + key);
  // The output is already held in run, so the folder can go before the checks and is removed even
  // when they fail.
  fs::remove_all(dir);
  EXPECT_TRUE(run.exited_zero) << run.output;
  // The exit status is not enough. If a promise in the harness never settled, Node would run out
  // of work and exit with zero without printing, and only the missing "ok" would show it.
  EXPECT_EQ(run.output, "ok\n");
}

// Binary mode keeps the line ends as they are on disk. A file that can't be opened gives an empty
// string, not an error, so the caller has to check the contents.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WebView2DevCertificate, OnlyHttpsOn127001) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"https://127.0.0.1", true},
      {"https://127.0.0.1/", true},
      {"https://127.0.0.1:18443/api/v1/health", true},
      {"HTTPS://127.0.0.1:1/?a#b", true},
      {"http://127.0.0.1:18443/", false},
      {"https://localhost:18443/", false},
      {"https://127.0.0.10/", false},
      {"https://127.0.0.1.example.com/", false},
      {"https://127.0.0.1@example.com/", false},
      {"https://127.0.0.1:/", false},
      {"https://127.0.0.1:123456/", false},
      {"https://[::1]/", false},
      {"https://example.com/https://127.0.0.1/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_loopback_https_url(c.url), c.loopback) << c.url;
}

TEST(WebView2DevCertificate, SameCertificateWhateverTheLineEnds) {
  const std::string server = read_file(fs::path(ZELVO_SOURCE_DIR) / "demo/certs/server.pem");
  const std::string root = read_file(fs::path(ZELVO_SOURCE_DIR) / "demo/certs/test-ca.pem");
  // Stops the test if the file is missing or holds no certificate, since the edits below search
  // for its line feeds and its end marker and would fail in confusing ways.
  ASSERT_NE(server.find("BEGIN CERTIFICATE"), std::string::npos);
  // WebView2 gives the certificate back with CRLF line ends and its own line length.
  std::string reflowed;
  for (const char c : server) {
    if (c == '\n')
      reflowed += "\r\n";
    else
      reflowed += c;
  }
  // The opposite extreme: the whole text becomes one line, with a single line feed put back before
  // the end marker. The comparison must depend neither on the length of the lines nor on a break
  // after the first marker.
  std::string one_line = server;
  std::erase(one_line, '\n');
  one_line.insert(one_line.find("-----END"), "\n");

  EXPECT_TRUE(same_pem_certificate(server, server));
  EXPECT_TRUE(same_pem_certificate(reflowed, server));
  EXPECT_TRUE(same_pem_certificate(one_line, server));
  EXPECT_FALSE(same_pem_certificate(root, server));
  // Two certificates without content are equal as text, yet must not count as the same; otherwise
  // a missing certificate would match another missing one.
  EXPECT_FALSE(same_pem_certificate("", ""));
  EXPECT_FALSE(same_pem_certificate("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n",
                                    "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"));
  std::string tampered = server;
  // Flips the lowest bit of the tenth character after the first line feed. Length, markers and
  // line ends stay the same, so only a comparison of the content can notice.
  tampered[tampered.find('\n') + 10] ^= 1;
  EXPECT_FALSE(same_pem_certificate(tampered, server));

  // Both conditions have to hold at once. The next three checks break one each: another
  // certificate on the right address, the right certificate on another host, and no expected
  // certificate to compare with.
  EXPECT_TRUE(trusts_dev_certificate("https://127.0.0.1:18443/api/v1/health", reflowed, server));
  EXPECT_FALSE(trusts_dev_certificate("https://127.0.0.1:18443/", root, server));
  EXPECT_FALSE(trusts_dev_certificate("https://api.zelvovpn.com/", server, server));
  EXPECT_FALSE(trusts_dev_certificate("https://127.0.0.1/", server, ""));
}

}  // namespace
