#include "hosting/outward_url.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_shell.h"
#include "hosting/platform_operations.h"

namespace {

using zelvo::hosting::outward_url_for_desktop;

TEST(OutwardUrlTest, HandsOverOneNormalisedUrl) {
  const struct {
    std::string url, handed;
  } cases[] = {
      {"https://zelvovpn.com/", "https://zelvovpn.com/"},
      {"https://ZelvoVPN.COM:8443/Path?Q=A#F", "https://zelvovpn.com:8443/Path?Q=A#F"},
      {"https://t.me/rorivadu_dov?start=ABC", "https://t.me/rorivadu_dov?start=ABC"},
      {"https://example.com/путь", "https://example.com/%D0%BF%D1%83%D1%82%D1%8C"},
      {"http://example.com", "http://example.com"},
      {"mailto:help@zelvovpn.com?subject=Hi&attach=/etc/passwd&body=x", "mailto:help@zelvovpn.com?subject=Hi&body=x"},
      {"mailto:a@b.c?Attachment=%2Fhome&ATTACH=x", "mailto:a@b.c"},
      // A mail program decodes the field name and may split fields at ";" as well as "&".
      {"mailto:a@b.c?%61ttach=/etc/passwd&subject=Hi", "mailto:a@b.c?subject=Hi"},
      {"mailto:a@b.c?subject=Hi;attach=/etc/passwd", "mailto:a@b.c?subject=Hi"},
      {"mailto:a@b.c?subject=Hi;%41TTACH%6dent=x;cc=d@e.f&%61%74%74%61%63%68=y", "mailto:a@b.c?subject=Hi;cc=d@e.f"},
      {"mailto:a@b.c?subject=a%3Bb&body=x", "mailto:a@b.c?subject=a%3Bb&body=x"},
      {"mailto:a@b.c?attachments=x&%2561ttach=y", "mailto:a@b.c?attachments=x&%2561ttach=y"},
      {"tel:+1-555-0100", "tel:+1-555-0100"},
      {"hiddify://import/https%3A%2F%2Fx%2Fsub#Zelvo", "hiddify://import/https%3A%2F%2Fx%2Fsub#Zelvo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto handed = outward_url_for_desktop(c.url);
    ASSERT_TRUE(handed) << handed.error();
    EXPECT_EQ(*handed, c.handed);
  }
}

TEST(OutwardUrlTest, RefusesWhatAHandlerCouldReadAsSomethingElse) {
  const struct {
    std::string url, why;
  } cases[] = {
      {"http://x\nfile:///etc/passwd", "control character"},
      {"https://example.com/a b", "space"},
      {"https://example.com/\t", "control character"},
      {"https://example.com/\x7f", "control character"},
      {std::string("https://example.com/\0x", 22), "control character"},
      {"tel:+1 555 0100", "space"},
      {"https://ex\xff.com/", "UTF-8"},
      {"https:///etc/passwd", "no host"},
      {"https:example.com", "no host"},
      {"https://user@:80/", "no host"},
      {"https://evil.com\\@zelvovpn.com/", "backslash"},
      {"no scheme at all", "space"},
      {"nothing", "no scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto handed = outward_url_for_desktop(c.url);
    ASSERT_FALSE(handed) << *handed;
    EXPECT_NE(handed.error().find(c.why), std::string::npos) << handed.error();
  }
}

TEST(OutwardUrlTest, TheOpenerOperationPassesOnlyTheNormalisedForm) {
  zelvo::testing::FakeWindows windows;
  zelvo::testing::FakeUrlOpener opener;
  zelvo::hosting::PlatformOperations operations(windows, opener);
  const auto refused = operations.open_url("http://x\nfile:///etc/passwd", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Not allowed to open url http://x\nfile:///etc/passwd: it holds a space or a control character");
  EXPECT_TRUE(opener.opened.empty());

  ASSERT_TRUE(operations.open_url("mailto:a@b.c?attach=/etc/shadow", std::nullopt));
  ASSERT_TRUE(operations.open_url("https://Example.COM/", std::nullopt));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"mailto:a@b.c", "https://example.com/"}));
}

}  // namespace
