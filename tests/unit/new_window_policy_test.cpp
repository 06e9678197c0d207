#include "hosting/new_window_policy.h"

#include <gtest/gtest.h>

#include "hosting/main_frame_policy.h"
#include "hosting/url_parts.h"
#include "hosting/vpn_handoff.h"

namespace {

using zelvo::hosting::decide_new_window;
using zelvo::hosting::NewWindowDecision;

TEST(NewWindowPolicyTest, HandsOverVpnClientsAndOpenerScopeAndDropsTheRest) {
  constexpr auto kHand = NewWindowDecision::HandToSystem;
  constexpr auto kDrop = NewWindowDecision::Drop;
  struct Case {
    const char* url;
    NewWindowDecision decision;
  };
  const Case cases[] = {
      {"hiddify://import/https%3A%2F%2Fsub.example%2Fs%2Fabc%23Zelvo", kHand},
      {"v2rayn://install-config/?url=https%3A%2F%2Fsub.example%2Fs", kHand},
      {"v2rayng://install-config/?url=https%3A%2F%2Fsub.example%2Fs", kHand},
      {"clash://install-config?url=https%3A%2F%2Fsub.example%2Fs", kHand},
      {"HIDDIFY://import/https%3A%2F%2Fsub.example%2Fs", kHand},  // schemes are case-insensitive
      {"clashx://install-config?url=x", kDrop},
      {"https://zelvovpn.com/", kHand},
      {"http://example.com/", kHand},
      {"mailto:a@b", kHand},
      {"tel:+1", kHand},
      {"HTTPS://zelvovpn.com/", kDrop},  // the opener's scope is case-sensitive
      {"file:///etc/passwd", kDrop},
      {"javascript:alert(1)", kDrop},
      {"data:text/html,<b>x</b>", kDrop},
      {"about:blank", kDrop},
      {"zelvo://localhost/index.html", kDrop},
      {"hiddify2://import/https%3A%2F%2Fsub.example%2Fs", kDrop},
      {"v2ray://x", kDrop},
      {"hiddify", kDrop},
      {" hiddify://import/x", kDrop},
      {"x-hiddify://import", kDrop},
      {"", kDrop},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_new_window(c.url), c.decision) << c.url;
}

// What the service sends as a subscription URL reaches a client only when it is https, has no control
// characters and is at most 4 KiB long.
TEST(NewWindowPolicyTest, AClientGetsOnlyAnHttpsSubscriptionUrlOfAFewKiB) {
  const auto clash = [](const std::string& encoded) { return "clash://install-config?url=" + encoded; };
  const std::string long_path(4096 - std::string_view("https://sub.example/").size(), 'a');
  struct Case {
    std::string url;
    std::string refusal;  // empty: handed over
  };
  const Case cases[] = {
      {clash("https%3A%2F%2Fsub.example%2Fs%3Ftoken%3Dabc%26x%3D1"), ""},
      {clash("https%3A%2F%2F" + std::string("sub.example%2F") + long_path), ""},
      {clash("https%3A%2F%2Fsub.example%2F" + long_path + "b"), "the subscription URL is too long"},
      {clash(std::string(40 * 1024, 'a')), "the subscription URL is too long"},
      {clash("javascript%3Aalert(1)"), "the subscription URL is not an https URL"},
      {clash("file%3A%2F%2F%2Fetc%2Fpasswd"), "the subscription URL is not an https URL"},
      {clash("http%3A%2F%2Fsub.example%2Fs"), "the subscription URL is not an https URL"},
      {clash("https%3A%2F%2F%2Fpath"), "the subscription URL is not an https URL"},
      {clash("https%3A%2F%2Fsub.example%2Fs%0D%0AHost%3A%20x"), "the subscription URL has control characters"},
      {clash("https%3A%2F%2Fsub.example%2Fs%00"), "the subscription URL has control characters"},
      {clash("https://sub.example/s"), "the subscription URL is not encoded as a URL component"},
      {clash("https%3A%2F%2Fsub.example%2Fs%2"), "the subscription URL is not encoded as a URL component"},
      {clash("https%3A%2F%2Fsub.example%2Fs&name=x"), "the subscription URL is not encoded as a URL component"},
      {"hiddify://import/https%3A%2F%2Fsub.example%2Fs", ""},
      {"v2rayn://install-config/?url=https%3A%2F%2Fsub.example%2Fs", ""},
      {"v2rayng://install-config/?url=http%3A%2F%2Fsub.example%2Fs", "the subscription URL is not an https URL"},
      {"hiddify://install-config?url=https%3A%2F%2Fsub.example%2Fs", "not a subscription hand-off of hiddify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 120));
    EXPECT_EQ(zelvo::hosting::vpn_handoff_refusal(c.url), c.refusal);
    EXPECT_EQ(decide_new_window(c.url), c.refusal.empty() ? NewWindowDecision::HandToSystem : NewWindowDecision::Drop);
  }
}

TEST(UrlPartsTest, ReadsSchemeAndOrigin) {
  using zelvo::hosting::url_origin;
  using zelvo::hosting::url_scheme_lower;
  EXPECT_EQ(url_scheme_lower("V2RayNG://x"), "v2rayng");
  EXPECT_EQ(url_scheme_lower("a+b-c.d:x"), "a+b-c.d");
  EXPECT_EQ(url_scheme_lower("1abc:x"), "");
  EXPECT_EQ(url_scheme_lower("no scheme"), "");
  EXPECT_EQ(url_origin("zelvo://localhost/index.html?x#y"), "zelvo://localhost");
  EXPECT_EQ(url_origin("zelvo://localhost"), "zelvo://localhost");
  EXPECT_EQ(url_origin("https://user@127.0.0.1:8443/a"), "https://127.0.0.1:8443");
  EXPECT_EQ(url_origin("about:blank"), "");
  EXPECT_EQ(url_origin("file:///etc/passwd"), "");
}

}  // namespace

namespace {

using zelvo::hosting::decide_main_frame_navigation;
using zelvo::hosting::MainFrameDecision;

TEST(MainFramePolicyTest, KeepsTheAppOriginHandsOutwardLinksOverAndDropsTheRest) {
  constexpr auto kLoad = MainFrameDecision::Load;
  constexpr auto kHand = MainFrameDecision::HandToSystem;
  constexpr auto kDrop = MainFrameDecision::Drop;
  struct Case {
    const char* origin;
    const char* url;
    MainFrameDecision decision;
  };
  const Case cases[] = {
      {"zelvo://localhost", "zelvo://localhost/index.html", kLoad},
      {"zelvo://localhost", "zelvo://localhost/index.html?x=1#y", kLoad},
      {"zelvo://localhost", "ZELVO://LOCALHOST/index.html", kLoad},
      {"zelvo://localhost", "zelvo://localhost.evil/index.html", kDrop},
      {"zelvo://localhost", "zelvo://localhost:81/index.html", kDrop},
      {"zelvo://localhost", "zelvo://other/index.html", kDrop},
      {"zelvo://localhost", "https://zelvovpn.com/", kHand},
      {"zelvo://localhost", "http://example.com/form", kHand},
      {"zelvo://localhost", "mailto:a@b", kHand},
      {"zelvo://localhost", "tel:+1", kHand},
      {"zelvo://localhost", "file:///etc/passwd", kDrop},
      {"zelvo://localhost", "about:blank", kDrop},
      {"zelvo://localhost", "data:text/html,x", kDrop},
      {"zelvo://localhost", "javascript:alert(1)", kDrop},
      {"zelvo://localhost", "hiddify://import/x", kDrop},  // only window.open hands VPN clients over
      {"zelvo://localhost", "unknown-scheme:x", kDrop},
      {"zelvo://localhost", "", kDrop},
      // On Windows the app origin is plain http: it loads, other http hosts go outward.
      {"http://zelvo.localhost", "http://zelvo.localhost/index.html", kLoad},
      {"http://zelvo.localhost", "http://zelvo.localhost.evil.com/", kHand},
      {"http://zelvo.localhost", "https://zelvo.localhost/index.html", kHand},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_main_frame_navigation(c.url, c.origin), c.decision) << c.origin << " " << c.url;
}

}  // namespace
