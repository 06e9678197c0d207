/*
 * Runs the same JSON texts through read_json and nlohmann::json and requires both to agree on
 * acceptance, value and dumped form. The nesting cap, passed as read_json's second argument, has
 * its own cases on both sides of the limit. A long string then checks decoding where escapes and
 * multi-byte characters recur throughout.
 */
#include "hosting/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::hosting {
namespace {

// The full parser is called without a depth limit, so a valid text nested deeper than this would
// make the two disagree in the comparison test.
constexpr int kDepth = 64;

// Depth 2 gives "[[]]", so the depth is exactly the number of open arrays at the middle.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Whatever the full parser accepts, the one-pass reader gives the same value for; whatever it
// refuses, the reader refuses too.
TEST(JsonReaderTest, AgreesWithTheFullParserOnValidAndInvalidTexts) {
  const std::vector<std::string> texts = {
      // valid
      R"({"id":1,"key":"k","cmd":"get_autostart","args":{}})",
      " [1, -0, 0, 2.5e3, 1E-2, -12.75, 18446744073709551615, 18446744073709551616, -9223372036854775808] ",
      R"("\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t")",
      R"({"a":1,"a":{"b":[true,false,null]}})",
      R"("\u0000 in the middle")",
      "\"ключ 😀 ü\"",
      "true",
      "null",
      " \t\r\n\"x\" \n",
      nested_arrays(kDepth),
      // invalid
      "",
      " ",
      "{",
      "}",
      "[1,]",
      R"({"a":1,})",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "tru",
      "nul",
      "NaN",
      "'a'",
      R"("abc)",
      "\"a\x01b\"",
      R"("\x")",
      R"("\u12")",
      R"("\ud800")",
      R"("\udc00x")",
      R"("\ud800\u0041")",
      "\"\xc3\x28\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xc0\xaf\"",
      "\"\xff\"",
      "/*c*/1",
      "1 2",
      R"({"a" 1})",
      "{a:1}",
      "[1e999]",
      "[-1e999]",
      R"({"a":1}x)",
      "\"\\",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // With exceptions off, a syntax error comes back as a discarded value, which selects the
    // branch below.
    const nlohmann::json full = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    const auto read = read_json(text, kDepth);
    if (full.is_discarded()) {
      EXPECT_FALSE(read.ok());
    } else {
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(*read, full);
      EXPECT_EQ(read->dump(), full.dump());  // the same kinds of numbers, not only equal ones
    }
  }
}

TEST(JsonReaderTest, RefusesNestingBeyondTheCapAndCountsObjectsAndArraysAlike) {
  EXPECT_TRUE(read_json(nested_arrays(kDepth), kDepth).ok());
  EXPECT_FALSE(read_json(nested_arrays(kDepth + 1), kDepth).ok());
  // Object, array, object, array make four levels: a cap of 4 accepts them and 3 refuses.
  EXPECT_TRUE(read_json(R"({"a":[{"b":[]}]})", 4).ok());
  EXPECT_FALSE(read_json(R"({"a":[{"b":[]}]})", 3).ok());
  // Brackets inside strings are text.
  EXPECT_TRUE(read_json(R"(["[[[[[[[["])", 1).ok());
}

TEST(JsonReaderTest, ReadsAMegabyteStringWithEscapesAndCharactersSpreadThroughIt) {
  std::string text = "{\"pad\":\"";
  std::string expected;
  // One round adds 24 bytes (10 letters, 2 and 6 for the escapes, 2 and 4 for the characters), so
  // 50000 rounds give 1,200,000 bytes.
  for (int i = 0; i < 50000; ++i) {
    text += "abcdefghij\\n\\u00e9ж😀";
    expected +=
        "abcdefghij\né"
        "ж😀";
  }
  text += "\"}";
  const auto read = read_json(text, kDepth);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)["pad"].get<std::string>(), expected);
  EXPECT_EQ(*read, nlohmann::json::parse(text));
}

}  // namespace
}  // namespace zelvo::hosting
