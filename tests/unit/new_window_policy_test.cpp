#include "hosting/new_window_policy.h"

#include <gtest/gtest.h>

#include "hosting/url_parts.h"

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
      {"HIDDIFY://import/x", kHand},  // schemes are case-insensitive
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
      {"hiddify2://import/x", kDrop},
      {"v2ray://x", kDrop},
      {"hiddify", kDrop},
      {" hiddify://import/x", kDrop},
      {"x-hiddify://import", kDrop},
      {"", kDrop},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_new_window(c.url), c.decision) << c.url;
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
