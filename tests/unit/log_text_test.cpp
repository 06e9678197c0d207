#include "host/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelvo::host::escaped_for_log;
using zelvo::host::url_for_log;

TEST(LogTextTest, OutsideTextCannotEndAnEntryOrForgeTheNext) {
  const struct {
    std::string text, logged;
  } cases[] = {
      {"https://x/a\n[1700000000] installer started; exiting app",
       "https://x/a\\n[1700000000] installer started; exiting app"},
      {"a\rb\tc\x1b[31md\x7f", "a\\rb\\tc\\x1b[31md\\x7f"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"next\xC2\x85line", "next\\u0085line"},
      {"bad\xff byte", "bad\\xff byte"},
      {"C:\\Users\\u\\Zelvo VPN", "C:\\Users\\u\\Zelvo VPN"},  // Windows paths stay readable
      {"/run/user/1000/Обновление.exe", "/run/user/1000/Обновление.exe"},
      // Separators some viewers break lines at, and controls that make a name read backwards.
      {"a\u2028[1700000000] forged\u2029b", "a\\u2028[1700000000] forged\\u2029b"},
      {"update\u202egnp.exe", "update\\u202egnp.exe"},
      {"\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u061c",
       "\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069\\u061c"},
      {"\u2027 \u202f \u2065 \u206a", "\u2027 \u202f \u2065 \u206a"},  // neighbours stay
  };
  for (const auto& c : cases) EXPECT_EQ(escaped_for_log(c.text), c.logged);
}

TEST(LogTextTest, UrlsLoseUserInfoQueryAndFragment) {
  const struct {
    std::string url, logged;
  } cases[] = {
      {"https://dl.zelvovpn.com/setup.exe", "https://dl.zelvovpn.com/setup.exe"},
      {"https://user:secret@dl.example/setup.exe", "https://dl.example/setup.exe"},
      {"https://dl.example/setup.exe?token=abc&x=1", "https://dl.example/setup.exe…"},
      {"https://dl.example/setup.exe#frag", "https://dl.example/setup.exe…"},
      {"https://u:p@dl.example?token=a@b", "https://dl.example…"},
      {"https://dl.example/a\nfake", "https://dl.example/a\\nfake"},
      {"not a url?x", "not a url…"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_log(c.url), c.logged) << c.url;
}

TEST(LogTextTest, ALongUrlMakesABoundedLine) {
  const std::string head = "https://dl.example/";
  const struct {
    std::string name, url, logged;
  } cases[] = {
      {"1 MiB path", head + std::string(1 << 20, 'a'), head + std::string(300 - head.size(), 'a') + "…"},
      {"exactly the cap", head + std::string(300 - head.size(), 'b'), head + std::string(300 - head.size(), 'b')},
      // An escape or a character is kept whole or left out whole.
      {"escapes at the cut", head + std::string(300 - head.size() - 2, 'c') + "\n\n",
       head + std::string(300 - head.size() - 2, 'c') + "\\n…"},
      {"Cyrillic at the cut", head + std::string(300 - head.size() - 1, 'd') + "ж",
       head + std::string(300 - head.size() - 1, 'd') + "…"},
      {"cut and a query", head + std::string(400, 'e') + "?token=x", head + std::string(300 - head.size(), 'e') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(url_for_log(c.url), c.logged);
  }
}

}  // namespace
