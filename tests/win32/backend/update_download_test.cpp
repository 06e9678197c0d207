// The update's download and release statement check as the Windows program runs them: libcurl with
// Schannel and the built-in roots (the test build adds the test root) against the loopback HTTPS
// fixture, and libsodium's Ed25519. Schannel under Wine does not match IP-address names, so the
// server is reached as "localhost".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/update/installer_download.h"
#include "host/update/release_statement.h"
#include "zelvo_build_settings.h"

namespace zelvo::host::update {
namespace {

// A file of the build machine's the fixture serves at the end of a redirect chain.
std::string served_file() {
  // Without the variable the path is empty, and getenv's null never reaches std::string, which
  // must not be built from null.
  const char* path = std::getenv("ZELVO_UPDATE_TEST_FILE");
  return path ? path : "";
}

std::string fixture_url(const char* port_variable, const std::string& path) {
  const char* port = std::getenv(port_variable);
  return std::string("https://localhost:") + (port ? port : "0") + path;
}

// What one download did: its result, whether the sink was opened, and the bytes it received.
// `opened` is kept apart from `body` because an empty answer also opens the sink.
struct Outcome {
  Result<void> result = success();
  bool opened = false;
  std::string body;
};

Outcome download(const std::string& url) {
  Outcome outcome;
  // Both callbacks write into the local `outcome` by reference, so the sink must not be used after
  // this function returns. They always report success, so a failure in `result` does not come from
  // them.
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
  // Checked first, so that a run without the fixture stops with this hint rather than with a
  // connection error from the first row.
  ASSERT_TRUE(std::getenv("ZELVO_UPDATE_TEST_PORT")) << "started by scripts/test-windows.sh with the fixture server";
  struct Case {
    const char* what;
    std::string url;
    // Only the start of the message is compared, as the text after "download request failed: "
    // depends on the cause.
    std::string error_start;  // empty: success
  };
  // Ten and eleven redirects stand on the two sides of the limit. The untrusted row asks for the
  // same /request path as the first row, on another port, so the server's certificate is what
  // makes it fail.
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
    // Names the row in failure messages. The ASSERTs below end the whole test, so rows after a
    // failing one do not run.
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
  // The fixture answers /request with a description of the request it got, so the checks below
  // read the sent method, HTTP version and headers out of the body.
  const Outcome outcome = download(fixture_url("ZELVO_UPDATE_TEST_PORT", "/request"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
  EXPECT_NE(outcome.body.find("\"method\":\"GET\""), std::string::npos) << outcome.body;
  EXPECT_NE(outcome.body.find("\"version\":\"1.1\""), std::string::npos) << outcome.body;
  EXPECT_NE(outcome.body.find("\"Accept\",\"*/*\""), std::string::npos) << outcome.body;
  EXPECT_EQ(outcome.body.find("User-Agent"), std::string::npos) << outcome.body;
}

TEST(ReleaseStatementOnWindows, VerifiesTheSignedStatementAndRefusesWhatItDoesNotSay) {
  // Signed with the test key (demo/certs/update-signing-key.pem) by scripts/sign-release-statement.sh for
  // the five bytes "hello", as versions 5.1.0 and 5.0.0 of the Windows platform on the stable channel.
  const std::string hello_sha256 = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
  const std::string signed_5_1_0 =
      "ajNOhpzuCtIfHBEml2w+1z1D/uOdWlyXPR63NJU1kcLUuwPYdf8E5Dos5O3IjIuJ9Re9dTZPw55Z++fI+y7cCg==";
  const std::string signed_5_0_0 =
      "OdWYe0aR5ZvvyzdVdIM+JnC0StnPtxmKd1tyfDyy+GstQ4OfrdCwJ9I62wDIQQfGqnWOqTXiuV8Y/lxda6F9Aw==";
  // The running version is 5.0.0, so a release must be newer than that to be accepted, besides
  // matching this product, platform and channel.
  const ReleaseTrust trust{"vov.oduzizev.iviroduz", "5.0.0", build::kUpdatePublicKeyBase64, 1000, "WINDOWS", "stable"};
  struct Case {
    const char* what;
    // The claim's first three fields are the product, platform and channel. Left out, as in the
    // first row, they are not refused; when given, they must match `trust`.
    ReleaseClaim claim;
    std::string refusal;  // empty: verified
  };
  // Each refused row departs from the first in one respect. Size 6 instead of 5 breaks the match
  // with the signature, and so does calling the 5.0.0 statement 5.1.0. The 5.0.0 row carries its
  // own matching signature, so only the version comparison can refuse it.
  const Case cases[] = {
      {"as signed", {std::nullopt, std::nullopt, std::nullopt, "5.1.0", 5, hello_sha256, signed_5_1_0}, ""},
      {"another size",
       {std::nullopt, std::nullopt, std::nullopt, "5.1.0", 6, hello_sha256, signed_5_1_0},
       "the release signature does not match its statement"},
      {"a newer label on the older statement",
       {std::nullopt, std::nullopt, std::nullopt, "5.1.0", 5, hello_sha256, signed_5_0_0},
       "the release signature does not match its statement"},
      {"the running version, signed",
       {std::nullopt, std::nullopt, std::nullopt, "5.0.0", 5, hello_sha256, signed_5_0_0},
       "version 5.0.0 is not newer than the running 5.0.0"},
      {"another product",
       {"other.product", std::nullopt, std::nullopt, "5.1.0", 5, hello_sha256, signed_5_1_0},
       "the release is for another product: other.product"},
      {"another platform",
       {std::nullopt, "LINUX", std::nullopt, "5.1.0", 5, hello_sha256, signed_5_1_0},
       "the release is for another platform: LINUX"},
      {"the beta channel",
       {std::nullopt, std::nullopt, "beta", "5.1.0", 5, hello_sha256, signed_5_1_0},
       "the release is on the beta channel; this build takes stable releases only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto verified = verify_release_claim(c.claim, trust);
    // A verified claim becomes the empty string, so one comparison covers both outcomes and also
    // catches a refusal given for the wrong reason.
    EXPECT_EQ(verified.ok() ? std::string() : verified.error(), c.refusal);
    if (verified.ok()) {
      // The verified hash comes back as bytes, so it is turned into hex before it is compared with
      // the claim's text.
      EXPECT_EQ(lower_hex(verified->sha256), hello_sha256);
    }
  }
  // Hashing "hel" and then "lo" must equal hashing "hello" at once, so the digest does not depend
  // on how the data is cut into pieces.
  Sha256 digest;
  digest.update("hel", 3);
  digest.update("lo", 2);
  EXPECT_EQ(lower_hex(digest.finish()), hello_sha256);
}

}  // namespace
}  // namespace zelvo::host::update
