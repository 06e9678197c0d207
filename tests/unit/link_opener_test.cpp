#include "hosting/link_opener.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace {

using zelvo::hosting::glob_matches;
using zelvo::hosting::url_in_opener_scope;

TEST(LinkOpenerTest, GlobMatchesTheWholeTextWithStarOverAnyRun) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"https://*", "https://", true},
      {"https://*", "https://a/b/c?d#e", true},
      {"https://*", "xhttps://a", false},
      {"https://*", "https:/a", false},
      {"a*b*c", "a/x/b/y/c", true},
      {"a*b*c", "abcx", false},
      {"a*c", "abcbc", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"abc", "ABC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(LinkOpenerTest, ScopeAllowsWebMailAndPhoneOnlyAsWritten) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://t.me/rorivadu_dov?start=login_abc", true},
      {"http://127.0.0.1:8443/setup.exe", true},
      {"mailto:support@zelvovpn.com", true},
      {"tel:+70000000000", true},
      {"ftp://files.example/a", false},
      {"file:///etc/passwd", false},
      {"HTTPS://zelvovpn.com", false},
      {"Mailto:a@b", false},
      {"hiddify://import/https%3A%2F%2Fx", false},
      {"v2rayng://install-config/?url=x", false},
      {"javascript:alert(1)", false},
      {" https://leading.space", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_in_opener_scope(c.url), c.allowed) << c.url;
}

}  // namespace
