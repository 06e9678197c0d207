/*
 * Checks a strict Base64 decoder against a table: canonical padded text gives its bytes, and other
 * text gives no value at all.
 */
#include "host/update/base64_decode.h"

#include <gtest/gtest.h>

namespace zelvo::testing {
namespace {

using host::update::decode_base64;

TEST(UpdateBase64Test, DecodesCanonicalPaddedBase64AndRejectsEverythingElse) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // For example, Z is 25 and g is 32, bits 011001 100000: the first eight make "f" and the last
  // four are zero. With h, 33, a spare bit is set, so "Zh==" is refused.
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"AA==", std::string(1, '\0')},
      {"Zg", std::nullopt},        // padding left out
      {"Zm9v\n", std::nullopt},    // whitespace
      {"Zm-v", std::nullopt},      // the URL-safe alphabet
      {"Z===", std::nullopt},      // too much padding
      {"Zg==Zm9v", std::nullopt},  // padding inside
      {"Zh==", std::nullopt},      // spare bits set
      {"Zm9=", std::nullopt},      // spare bits set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = decode_base64(c.text);
    if (!c.bytes) {
      EXPECT_EQ(decoded, std::nullopt);
      continue;
    }
    // Tests that there is a value, not that it has bytes: empty text decodes to an empty result.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes);
  }
}

}  // namespace
}  // namespace zelvo::testing
