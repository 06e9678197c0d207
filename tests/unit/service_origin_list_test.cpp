#include "host/service_origin_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/service_origin_commands.h"
#include "host/update/release_key_signature.h"
#include "update_test_support.h"
#include "zelvo_build_settings.h"

namespace {

using zelvo::host::ServiceOriginCommands;
using zelvo::testing::sign_with_test_key;

constexpr char kProduct[] = "vov.oduzizev.iviroduz";

std::string statement(std::uint64_t issued, const std::vector<std::string>& origins,
                      const std::string& product = kProduct) {
  std::string text = "zelvo-vpn-origins 1\nproduct " + product + "\nissued " + std::to_string(issued) + "\n";
  for (const auto& origin : origins) text += "origin " + origin + "\n";
  return text;
}

TEST(ServiceOriginListTest, ReadsOnlyTheExactForm) {
  const auto good = zelvo::host::read_origin_statement(
      statement(1796083200, {"https://a.example", "https://b.example:8443", "https://[::1]:9"}), kProduct);
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->issued, 1796083200u);
  EXPECT_EQ(good->origins,
            (std::vector<std::string>{"https://a.example", "https://b.example:8443", "https://[::1]:9"}));

  std::vector<std::string> nine;
  for (int i = 0; i < 9; ++i) nine.push_back("https://m" + std::to_string(i) + ".example");
  const struct {
    std::string text;
    std::string reason;
  } refused[] = {
      {statement(1, {"https://a.example"}, "other.product"), "the list is for another product: other.product"},
      {statement(1, {"http://a.example"}), "an origin is not https: http://a.example"},
      {statement(1, {"https://a.example/api"}), "an origin is not a plain https origin"},
      {statement(1, {"https://user:pw@a.example"}), "an origin is not a plain https origin"},
      {statement(1, {"https://a.example?x=1"}), "an origin is not a plain https origin"},
      {statement(1, {"https://a.example#f"}), "an origin is not a plain https origin"},
      {statement(1, {"https://A.example"}), "an origin is not a plain https origin"},
      {statement(1, {"https://a.example:0"}), "an origin is not a plain https origin"},
      {statement(1, {"https://a.example:70000"}), "an origin is not a plain https origin"},
      {statement(1, {"https://a.example:"}), "an origin is not a plain https origin"},
      {statement(1, {"https://a.example", "https://a.example"}), "an origin is listed twice: https://a.example"},
      {statement(1, nine), "more than 8 origins"},
      {statement(1, {}), "the list names no origin"},
      {"zelvo-vpn-origins 2\nproduct vov.oduzizev.iviroduz\nissued 1\norigin https://a.example\n",
       "not an origin list statement"},
      {"zelvo-vpn-origins 1\nproduct vov.oduzizev.iviroduz\nissued 01\norigin https://a.example\n",
       "the issue time is not a number of seconds"},
      {"zelvo-vpn-origins 1\nproduct vov.oduzizev.iviroduz\nissued -1\norigin https://a.example\n",
       "the issue time is not a number of seconds"},
      {"zelvo-vpn-origins 1\nproduct vov.oduzizev.iviroduz\nissued 1\norigin https://a.example",
       "the statement does not end with a line break"},
      {"zelvo-vpn-origins 1\nproduct vov.oduzizev.iviroduz\nissued 1\norigin https://a.example\nnote x\n",
       "the statement has a line it does not know: note x"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto read = zelvo::host::read_origin_statement(c.text, kProduct);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().substr(0, c.reason.size()), c.reason);
  }
}

class ServiceOriginCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zelvo-origins-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + " данные");
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  ServiceOriginCommands make() {
    return ServiceOriginCommands(folder_.string(), kProduct, [](std::string_view text, std::string_view signature) {
      return zelvo::host::update::verify_release_key_signature(text, signature, zelvo::build::kUpdatePublicKeyBase64);
    });
  }
  std::string kept_file() const {
    std::ifstream in(folder_ / "service-origins.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
};

// A list is kept only when it verifies and is newer; a refusal changes neither the file nor the origins,
// and a new program start reads the kept list back.
TEST_F(ServiceOriginCommandsTest, KeepsAVerifiedNewerListAndRefusesTheRest) {
  const std::string first = statement(100, {"https://m1.example"});
  std::vector<std::string> told;
  {
    ServiceOriginCommands commands = make();
    commands.on_change([&told](const std::vector<std::string>& origins) { told = origins; });
    EXPECT_TRUE(commands.listed_origins().empty());
    const auto kept = commands.accept(first, sign_with_test_key(first));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(told, (std::vector<std::string>{"https://m1.example"}));

    const std::string newer = statement(200, {"https://m2.example"});
    const std::string forged_text = statement(300, {"https://evil.example"});
    const std::string http = statement(300, {"http://m3.example"});
    const std::string foreign = statement(300, {"https://m3.example"}, "other.product");
    const struct {
      std::string text, signature, reason;
    } refused[] = {
        {forged_text, sign_with_test_key(newer), "origins refused: the signature does not match the statement"},
        {statement(100, {"https://m2.example"}), sign_with_test_key(statement(100, {"https://m2.example"})),
         "origins refused: the list was issued at 100, not after the kept one of 100"},
        {statement(50, {"https://m2.example"}), sign_with_test_key(statement(50, {"https://m2.example"})),
         "origins refused: the list was issued at 50, not after the kept one of 100"},
        {http, sign_with_test_key(http), "origins refused: an origin is not https: http://m3.example"},
        {foreign, sign_with_test_key(foreign), "origins refused: the list is for another product: other.product"},
        {newer, "not base64!", "origins refused: the signature is not Base64 of 64 bytes"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.text);
      const auto result = commands.accept(c.text, c.signature);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.reason);
      EXPECT_EQ(result.kind(), zelvo::ErrorKind::origins_refused);
      EXPECT_EQ(kept_file(), first);
      EXPECT_EQ(commands.listed_origins(), (std::vector<std::string>{"https://m1.example"}));
    }
  }
  // The next start finds the kept list.
  ServiceOriginCommands again = make();
  EXPECT_EQ(again.listed_origins(), (std::vector<std::string>{"https://m1.example"}));
  EXPECT_EQ(again.kept_answer(), (nlohmann::json{{"origins", {"https://m1.example"}}}));
}

}  // namespace
