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

}  // namespace
