// The Windows proxy settings' text forms: which proxy a list gives for an https URL, and which
// hosts its bypass list reaches directly.
#include "shell/win32/winhttp_proxy_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelvo::win32 {
namespace {

TEST(WinHttpProxyList, TheProxyForAnHttpsUrl) {
  struct Case {
    const char* list;
    std::optional<std::string> expected;
  };
  // An "https=" entry wins wherever it stands in the list, and the first of several plain proxies
  // is taken. A missing port becomes 80 for an HTTP proxy and 1080 for SOCKS. An empty "https=" is
  // passed over, so a SOCKS entry after it is used, and with nothing else left there is no proxy.
  const Case cases[] = {
      {"proxy:8080", "http://proxy:8080"},
      {"proxy", "http://proxy:80"},
      {"http=a:80;https=b:443;socks=c:1080", "http://b:443"},
      {"socks=c:1080;https=b:443", "http://b:443"},
      // "http=" serves http URLs only; an https URL falls to the SOCKS entry.
      {"http=a:80;socks=c", "socks4://c:1080"},
      {"a:3128 b:3128", "http://a:3128"},
      {"  a:3128  ;; ", "http://a:3128"},
      {"HTTPS=B:443", "http://B:443"},
      {"https=http://b:8080/", "http://b:8080"},
      {"[::1]", "http://[::1]:80"},
      {"[::1]:3128", "http://[::1]:3128"},
      {"https=;socks=c:9050", "socks4://c:9050"},
      {"https=", std::nullopt},
      {"ftp=x:21;http=a:80", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_url_from_list(c.list), c.expected) << c.list;
}

TEST(WinHttpProxyList, TheBypassList) {
  struct Case {
    const char* bypass;
    const char* host;
    bool direct;
  };
  // "<local>" means a name without a dot, but the address "::1" doesn't count although it has
  // none. A pattern must cover the whole host: "*.corp.example" leaves out corp.example itself,
  // and "10.*" doesn't match 110.1.2.3. A scheme before a pattern is skipped.
  const Case cases[] = {
      {"<local>", "intranet", true},
      {"<LOCAL>", "intranet", true},
      {"<local>", "api.example", false},
      {"<local>", "::1", false},
      {"*.corp.example", "api.corp.example", true},
      {"*.corp.example", "API.Corp.Example", true},
      {"*.corp.example", "corp.example", false},
      {"*.corp.example", "api.corp.example.evil", false},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"https://*.corp.example", "api.corp.example", true},
      {"a.example;b.example c.example", "c.example", true},
      {"a.example", "b.example", false},
      {"", "api.example", false},
      {"*", "anything.example", true},
  };
  for (const Case& c : cases) EXPECT_EQ(bypassed(c.bypass, c.host), c.direct) << c.bypass << " / " << c.host;
}

TEST(WinHttpProxyList, TheHostOfAUrl) {
  struct Case {
    const char* url;
    const char* host;
  };
  // The host comes back in lower case, without user information, port or brackets, so "[::1]"
  // becomes "::1", the form the bypass cases above use. A text without a scheme gives an empty
  // host.
  const Case cases[] = {
      {"https://User@Host.Example:8443/path", "host.example"},
      {"https://api.example", "api.example"},
      {"https://api.example?x=1", "api.example"},
      {"https://[::1]:8443/", "::1"},
      {"https://a:b@api.example/", "api.example"},
      {"api.example/path", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(url_host(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace zelvo::win32
