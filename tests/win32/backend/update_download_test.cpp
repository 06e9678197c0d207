// The update's download and signature check as the Windows program runs them: libcurl with
// Schannel and the built-in roots (the test build adds the test root) against the loopback HTTPS
// fixture, and libsodium's Ed25519. Schannel under Wine does not match IP-address names, so the
// server is reached as "localhost".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/update/installer_download.h"
#include "host/update/installer_signature.h"

namespace zelvo::host::update {
namespace {

// A file of the build machine's the fixture serves at the end of a redirect chain.
std::string served_file() {
  const char* path = std::getenv("ZELVO_UPDATE_TEST_FILE");
  return path ? path : "";
}

std::string fixture_url(const char* port_variable, const std::string& path) {
  const char* port = std::getenv(port_variable);
  return std::string("https://localhost:") + (port ? port : "0") + path;
}

struct Outcome {
  Result<void> result = success();
  bool opened = false;
  std::string body;
};

Outcome download(const std::string& url) {
  Outcome outcome;
  DownloadSink sink{
      .open = [&outcome]() -> Result<void> {
        outcome.opened = true;
        return success();
      },
      .write = [&outcome](std::span<const char> piece) -> Result<void> {
        outcome.body.append(piece.data(), piece.size());
        return success();
      },
  };
  DownloadLimits limits;
  limits.head_timeout = std::chrono::seconds(30);
  limits.body_read_timeout = std::chrono::seconds(30);
  outcome.result = download_installer(url, limits, sink);
  return outcome;
}

TEST(UpdateDownloadOnWindows, FollowsTheRulesAgainstALoopbackServer) {
  ASSERT_TRUE(std::getenv("ZELVO_UPDATE_TEST_PORT")) << "started by scripts/test-windows.sh with the fixture server";
  struct Case {
    const char* what;
    std::string url;
    std::string error_start;  // empty: success
  };
  const Case cases[] = {
      {"a trusted server", fixture_url("ZELVO_UPDATE_TEST_PORT", "/request"), ""},
      {"ten redirects", fixture_url("ZELVO_UPDATE_TEST_PORT", "/redirect/10?path=" + served_file()), ""},
      {"the eleventh redirect", fixture_url("ZELVO_UPDATE_TEST_PORT", "/redirect/11?path=" + served_file()),
       "download request failed: "},
      {"404", fixture_url("ZELVO_UPDATE_TEST_PORT", "/status/404"), "download HTTP 404 Not Found"},
      {"a root that is not built in", fixture_url("ZELVO_UPDATE_TEST_UNTRUSTED_PORT", "/request"),
       "download request failed: "},
      {"plain http", "http://localhost:1/installer.exe", "download request failed: "},
      {"a redirect to http", fixture_url("ZELVO_UPDATE_TEST_PORT", "/redirect-to?location=http://localhost:1/x"),
       "download request failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = download(c.url);
    if (c.error_start.empty()) {
      ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
      EXPECT_TRUE(outcome.opened);
    } else {
      ASSERT_FALSE(outcome.result.ok());
      EXPECT_EQ(outcome.result.error().substr(0, c.error_start.size()), c.error_start) << outcome.result.error();
      EXPECT_FALSE(outcome.opened) << "no file before a 2xx answer";
    }
  }
}

TEST(UpdateDownloadOnWindows, SendsOneGetWithAcceptOnly) {
  const Outcome outcome = download(fixture_url("ZELVO_UPDATE_TEST_PORT", "/request"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
  EXPECT_NE(outcome.body.find("\"method\":\"GET\""), std::string::npos) << outcome.body;
  EXPECT_NE(outcome.body.find("\"version\":\"1.1\""), std::string::npos) << outcome.body;
  EXPECT_NE(outcome.body.find("\"Accept\",\"*/*\""), std::string::npos) << outcome.body;
  EXPECT_EQ(outcome.body.find("User-Agent"), std::string::npos) << outcome.body;
}

TEST(InstallerSignatureOnWindows, VerifiesEd25519AndRefusesAChangedFile) {
  // RFC 8032, section 7.1, tests 1 (the empty message) and 2 (the byte 0x72).
  struct Case {
    const char* what;
    const char* key;
    const char* signature;
    std::string installer;
    bool valid;
  };
  const char* key1 = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  const char* signature1 = "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==";
  const char* key2 = "PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=";
  const char* signature2 = "kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA==";
  const Case cases[] = {
      {"empty file, its signature", key1, signature1, "", true},
      {"one byte, its signature", key2, signature2, "r", true},
      {"one byte changed", key2, signature2, "s", false},
      {"a byte added", key2, signature2, "rr", false},
      {"another key", key1, signature2, "r", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = parse_installer_signature(std::string(c.signature), c.key);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.installer.data()), c.installer.size());
    const auto verified = verify_installer_signature(*parsed, bytes);
    EXPECT_EQ(verified.ok(), c.valid);
    if (!verified.ok()) {
      EXPECT_EQ(verified.error(), "the signature does not match the installer");
    }
  }
}

}  // namespace
}  // namespace zelvo::host::update
