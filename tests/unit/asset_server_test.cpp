/*
 * Checks how request paths become embedded files, and which content security policy goes out with
 * a page. Some tests take the build's own tables through from_build and compare with the files on
 * disk; others hand the server small tables compressed here, so that each lookup and each nonce is
 * known beforehand. The nonce source is passed in as a function, random or counting as the test
 * needs.
 */
#include "hosting/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/run_secrets.h"
#include "hosting/app_config.h"
#include "hosting/page_policy.h"
#include "shell/linux/posix_random_source.h"
#include "zelvo_build_settings.h"

using namespace zelvo::hosting;

namespace {

zelvo::shell::posix::PosixRandomSource& random_source() {
  static zelvo::shell::posix::PosixRandomSource source;
  return source;
}

// A file that cannot be opened gives an empty string, so a caller has to check for that before
// comparing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<unsigned char> compress(const std::string& bytes) {
  // The size goes in as the buffer's capacity and comes back as the number of bytes written, which
  // the resize below cuts the buffer to.
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

// For requests expected to succeed. The response is returned by value; a header pointer taken from
// an unnamed one lasts until the end of that statement, so the tests copy the text at once.
AssetResponse page_of(zelvo::Result<AssetResponse> served) { return std::move(served).value(); }

// The program's own tables: the page as built and the logo.
TEST(AssetServerTest, MapsRequestPathsToTheEmbeddedFiles) {
  const AssetServer server = AssetServer::from_build([] { return zelvo::host::random_u64(random_source()); });
  const std::string page = read_file(std::string(ZELVO_BINARY_DIR) + "/page/index.html");
  const std::string logo = read_file(std::string(ZELVO_SOURCE_DIR) + "/page/logo.png");
  ASSERT_FALSE(page.empty());
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  };
  // Scheme and host, query, fragment and a trailing slash do not affect the lookup, and escapes
  // are decoded first: "/logo%2Epng" finds "/logo.png". A path without a file of its own gets the
  // index page with status 200, even "/favicon.ico".
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html?x=1#top", "/index.html", "text/html"},
      {"zelvo://localhost/index.html?x=1#top", "/index.html", "text/html"},
      {"zelvo://localhost", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/favicon.ico", "/index.html", "text/html"},
      {"/%ZZ", "/index.html", "text/html"},
      {"/logo.png", "/logo.png", "image/png"},
      {"/logo.png/", "/logo.png", "image/png"},
      {"/logo%2Epng", "/logo.png", "image/png"},
      {"zelvo://localhost/logo.png?v=2", "/logo.png", "image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const AssetResponse r = page_of(server.serve(c.request));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.key, c.key);
    ASSERT_NE(r.header("Content-Type"), nullptr);
    EXPECT_EQ(*r.header("Content-Type"), c.type);
    EXPECT_EQ(*r.header("Access-Control-Allow-Origin"), "zelvo://localhost");
    EXPECT_EQ(r.body, r.key == "/index.html" ? page : logo);
    // The policy goes with the HTML page and is absent from the image.
    EXPECT_EQ(r.header("Content-Security-Policy") != nullptr, r.key == "/index.html");
  }
}

TEST(AssetServerTest, PagePolicyAddsTheScriptHashAndKeepsTheRest) {
  const AssetServer server = AssetServer::from_build([] { return zelvo::host::random_u64(random_source()); });
  const AssetResponse root = page_of(server.serve("/"));
  const AssetResponse index = page_of(server.serve("/index.html"));
  const std::string policy = *root.header("Content-Security-Policy");
  EXPECT_EQ(policy, *index.header("Content-Security-Policy"));

  ASSERT_EQ(embedded_inline_hashes().size(), 1u);
  const std::string hash(embedded_inline_hashes()[0].source_expression);
  // A SHA-256 is 32 bytes, or 44 characters in base64; with "sha256-" and the two quotes that
  // makes 7 + 44 + 2 = 53.
  EXPECT_EQ(hash.size(), 53u);
  // The hash lands in script-src alone. Browsers ignore 'unsafe-inline' in a directive that holds
  // a hash, so script-src-attr has to carry its own for inline event handlers to run.
  EXPECT_EQ(policy, "default-src 'self'; script-src 'self' 'unsafe-inline' " + hash +
                        "; script-src-attr 'unsafe-inline'; connect-src 'self' " +
                        std::string(zelvo::build::kServiceOrigins) +
                        "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:");
  // The style nonce placeholder stays in the served text.
  EXPECT_NE(index.body.find(kStyleNoncePlaceholder), std::string::npos);
}

// The page may call the service's origins and nothing else: a verified list's origins follow the
// built-in ones (each once), also when the list arrives while the program runs.
TEST(AssetServerTest, ConnectSourcesAreTheServiceOriginsOnly) {
  // Cuts out the one directive, from its name up to the next semicolon. If it were absent, substr
  // would throw and the test would fail.
  const auto connect_src = [](const AssetServer& server) {
    const std::string policy = *page_of(server.serve("/")).header("Content-Security-Policy");
    const size_t at = policy.find("connect-src ");
    return policy.substr(at, policy.find(';', at) - at);
  };
  const std::vector<std::string> built_in = built_in_service_origins();
  ASSERT_FALSE(built_in.empty());
  std::string expected = "connect-src 'self'";
  for (const auto& origin : built_in) expected += " " + origin;
  AssetServer server = AssetServer::from_build([] { return 1u; });
  EXPECT_EQ(connect_src(server), expected);
  // A bare "https:" source would admit every https host, so each entry has to name its origin.
  EXPECT_EQ(expected.find("https: "), std::string::npos);

  // The first entry repeats a built-in origin, so the expected text grows by two origins and not
  // three.
  const std::vector<std::string> listed = {built_in.front(), "https://mirror.example.net",
                                           "https://other.example:8443"};
  EXPECT_EQ(connect_src(AssetServer::from_build([] { return 1u; }, listed)),
            expected + " https://mirror.example.net https://other.example:8443");
  // The same list applied to a running server has to give the same directive as one passed in at
  // the start.
  server.set_policy(policy_allowing(kContentSecurityPolicy, service_origins_with(listed)));
  EXPECT_EQ(connect_src(server), expected + " https://mirror.example.net https://other.example:8443");
}

TEST(AssetServerTest, ScriptNoncesAreFreshPerPlaceholderAndSelfIsAdded) {
  const std::string html = std::string("<!DOCTYPE html><script nonce=\"") + kScriptNoncePlaceholder +
                           "\">a()</script><script nonce=\"" + kScriptNoncePlaceholder + "\">b()</script>";
  const auto page = compress(html);
  const EmbeddedAsset assets[] = {{"/index.html", page}};
  // Of these three only the first may reach the policy: the second is for a style and the third
  // belongs to another page.
  const InlineHash hashes[] = {{"/index.html", InlineHashKind::Script, "'sha256-AAA='"},
                               {"/index.html", InlineHashKind::Style, "'sha256-STYLE='"},
                               {"/other.html", InlineHashKind::Script, "'sha256-OTHER='"}};
  // The source counts up before it returns, so the two placeholders get 42 and 43 in the order
  // they stand in the page.
  std::uint64_t next = 41;
  const AssetServer server(assets, hashes, "script-src 'unsafe-inline';style-src 'self'", "zelvo://localhost",
                           [&] { return ++next; });
  const AssetResponse r = page_of(server.serve("/"));
  // 'self' is added because the given script-src lacks it, then come the nonces and the hash. The
  // style directive keeps its sources.
  EXPECT_EQ(*r.header("Content-Security-Policy"),
            "script-src 'unsafe-inline' 'self' 'nonce-42' 'nonce-43' 'sha256-AAA='; style-src 'self'");
  EXPECT_EQ(r.body, "<!DOCTYPE html><script nonce=\"42\">a()</script><script nonce=\"43\">b()</script>");
  // Every response rebuilds the policy with new numbers.
  EXPECT_NE(*page_of(server.serve("/")).header("Content-Security-Policy"), *r.header("Content-Security-Policy"));
}

TEST(AssetServerTest, LookupOrderFallbacksAndFailures) {
  // The doctype is in lower case here and in upper case in the next asset; both are served as
  // pages.
  const auto about = compress("<!doctype html>about");
  const auto nested = compress("<!DOCTYPE html>nested");
  const auto broken = std::vector<unsigned char>{1, 2, 3, 4};
  const auto data = compress("{\"a\":1}");
  const EmbeddedAsset assets[] = {
      {"/about.html", about}, {"/docs/index.html", nested}, {"/bad.png", broken}, {"/data.json", data}};
  const AssetServer server(assets, {}, kContentSecurityPolicy, "zelvo://localhost", [] { return 1u; });

  // A path without an extension finds the file with ".html" added, and a directory finds its own
  // index.html.
  EXPECT_EQ(page_of(server.serve("/about")).key, "/about.html");
  EXPECT_EQ(page_of(server.serve("/docs/")).key, "/docs/index.html");
  EXPECT_EQ(*page_of(server.serve("/data.json")).header("Content-Type"), "application/json");
  EXPECT_EQ(page_of(server.serve("/data.json")).header("Content-Security-Policy"), nullptr);
  // Without an index.html nothing else is found; undecodable bytes count as missing.
  const auto missing = server.serve("/nothing%20here");
  ASSERT_FALSE(missing.ok());
  // The message quotes the path decoded and without its leading slash.
  EXPECT_EQ(missing.error(), "asset not found: nothing here");
  EXPECT_FALSE(server.serve("/bad.png").ok());
}

TEST(AssetServerTest, PercentDecodingReplacesInvalidUtf8) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Bytes that form no valid UTF-8 become U+FFFD, written EF BF BD. A cut-off sequence such as C3
  // gives one; C0 AF gives two, since neither byte can begin a character. An incomplete escape
  // stays as it was written.
  const Case cases[] = {
      {"/a%20b", "/a b"},
      {"/%D0%BA%D0%BE%D0%B4", "/\xD0\xBA\xD0\xBE\xD0\xB4"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%C3", "/\xEF\xBF\xBD"},
      {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/100%", "/100%"},
      {"/%4", "/%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_utf8(c.in), c.out) << c.in;
}

}  // namespace
