#include "host/instance_message.h"
#include "hosting/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/linux/instance_frame.h"
#include "shell/linux/posix_process_environment.h"
#include "shell/single_instance.h"

namespace {

using zelvo::host::decode_instance_payload;
using zelvo::host::encode_instance_payload;
using zelvo::host::InstanceMessage;

TEST(InstanceMessageTest, PayloadJoinsFolderAndArgumentsWithBarsUnescaped) {
  struct Case {
    InstanceMessage message;
    std::string payload;
    InstanceMessage decoded;  // what the first instance reads back
  };
  const Case cases[] = {
      {{"/home/u", {"/opt/zelvo/zelvo-vpn", "--flag"}},
       "/home/u|/opt/zelvo/zelvo-vpn|--flag",
       {"/home/u", {"/opt/zelvo/zelvo-vpn", "--flag"}}},
      {{"", {"/opt/zelvo/zelvo-vpn"}}, "|/opt/zelvo/zelvo-vpn", {"", {"/opt/zelvo/zelvo-vpn"}}},
      // "|" inside an argument is not escaped, so it splits there on the way back.
      {{"/tmp/dir", {"prog", "a|b", ""}}, "/tmp/dir|prog|a|b|", {"/tmp/dir", {"prog", "a", "b", ""}}},
      // "|" inside the folder: the folder ends at the first one.
      {{"/odd|dir", {"prog"}}, "/odd|dir|prog", {"/odd", {"dir", "prog"}}},
      {{"/папка", {"программа", "аргумент"}}, "/папка|программа|аргумент", {"/папка", {"программа", "аргумент"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_instance_payload(c.message), c.payload);
    const InstanceMessage decoded = decode_instance_payload(c.payload);
    EXPECT_EQ(decoded.cwd, c.decoded.cwd) << c.payload;
    EXPECT_EQ(decoded.args, c.decoded.args) << c.payload;
  }
}

TEST(InstanceMessageTest, DecodingReplacesEachInvalidSequenceWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC3", fffd},  // cut at the end
      {"\xE2\x82"
       "x",
       fffd + "x"},                                     // a truncated three-byte sequence is one replacement
      {"\xC0\xAF", fffd + fffd},                        // overlong: never valid lead bytes
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate: the second byte is out of range
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // a valid four-byte sequence stays
      {"\x80\x80", fffd + fffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zelvo::hosting::replace_invalid_utf8(c.bytes), c.text);
    EXPECT_EQ(zelvo::hosting::is_valid_utf8(c.bytes), c.bytes == c.text);
  }
  const InstanceMessage decoded = decode_instance_payload("/h\xFFme|prog|\xE2\x82");
  EXPECT_EQ(decoded.cwd, "/h" + fffd + "me");
  EXPECT_EQ(decoded.args, (std::vector<std::string>{"prog", fffd}));
}

TEST(InstanceMessageTest, FrameCarriesTheTagAndLengthLittleEndianBeforeThePayload) {
  const std::string frame = zelvo::shell::posix::encode_instance_frame(
      zelvo::shell::kInstanceMessageTag, zelvo::host::encode_instance_payload({"/w", {"p", "x"}}));
  EXPECT_EQ(frame, std::string("\x06\x06\x00\x00\x06\x00\x00\x00/w|p|x", 14));
  const auto header = zelvo::shell::posix::decode_instance_frame_header(frame);
  EXPECT_EQ(header.tag, 1542u);
  EXPECT_EQ(header.payload_size, 6u);
}

TEST(InstanceMessageTest, CurrentMessageHasThisFolderAndEveryArgument) {
  const char* argv[] = {"/opt/zelvo/zelvo-vpn", "--x", "a|b"};
  const InstanceMessage message =
      zelvo::host::current_instance_message(zelvo::shell::posix::PosixProcessEnvironment().working_folder(), 3, argv);
  EXPECT_EQ(message.cwd, std::filesystem::current_path().string());
  EXPECT_EQ(message.args, (std::vector<std::string>{"/opt/zelvo/zelvo-vpn", "--x", "a|b"}));
  // A folder that is not valid UTF-8 is not handed over.
  EXPECT_EQ(zelvo::host::current_instance_message("/bad\xff", 0, argv).cwd, "");
}

}  // namespace
