/*
 * Runs two commands by name, as a caller of the command table would, and checks the JSON answer or
 * error together with what reaches the log. The harness is built over a fake desktop and holds
 * both the fake URL opener and the log, so a test sets the opener's registered schemes, calls run,
 * then reads the result and the log. One command reports which client apps have a handler; the
 * other turns a text into an SVG QR code and must keep that text out of the log.
 */
#include "host/vpn_client_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "command_table_harness.h"
#include "fake_shell.h"
#include "host/qr_code.h"

namespace {

using nlohmann::json;
using zelvo::hosting::CommandResult;

class VpnClientCommandsTest : public ::testing::Test {
 protected:
  // An empty optional means the table gave no answer at all, which is different from an answer
  // that holds an error. Tests check for it before they dereference the result.
  std::optional<CommandResult> run(const std::string& name, const json& args = nullptr) {
    return commands_.run(name, args);
  }

  // The order of these members matters: commands_ is built from desktop_, and opener_ and log_ are
  // references into commands_, so each must come after what it refers to.
  zelvo::testing::FakeDesktop desktop_;
  zelvo::testing::CommandTableHarness commands_{desktop_};
  zelvo::testing::FakeUrlOpener& opener_ = commands_.opener;
  std::vector<std::string>& log_ = commands_.log;
};

TEST_F(VpnClientCommandsTest, AnswersWhichClientsHaveAHandlerAndLogsSchemesOnly) {
  struct Case {
    std::set<std::string> registered;
    json answer;
    std::string line;
  };
  // The third case also registers "https", which belongs to no client. It must appear neither in
  // the answer nor in the log line.
  const Case cases[] = {
      {{},
       {{"hiddify", false}, {"v2rayn", false}, {"v2rayng", false}, {"clash", false}},
       "VPN clients: hiddify not installed, v2rayn not installed, v2rayng not installed, clash not installed"},
      {{"hiddify"},
       {{"hiddify", true}, {"v2rayn", false}, {"v2rayng", false}, {"clash", false}},
       "VPN clients: hiddify installed, v2rayn not installed, v2rayng not installed, clash not installed"},
      {{"v2rayn", "v2rayng", "https"},
       {{"hiddify", false}, {"v2rayn", true}, {"v2rayng", true}, {"clash", false}},
       "VPN clients: hiddify not installed, v2rayn installed, v2rayng installed, clash not installed"},
      {{"clash"},
       {{"hiddify", false}, {"v2rayn", false}, {"v2rayng", false}, {"clash", true}},
       "VPN clients: hiddify not installed, v2rayn not installed, v2rayng not installed, clash installed"},
  };
  for (const auto& c : cases) {
    opener_.schemes_with_handler = c.registered;
    // All cases share one harness, so without this the comparison with exactly one line would also
    // see the lines of earlier cases.
    log_.clear();
    auto result = run("get_vpn_clients");
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), c.answer);
    EXPECT_EQ(log_, std::vector<std::string>{c.line});
  }
  // Asking for handlers must not open a URL, in any of the cases above.
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(VpnClientCommandsTest, QrCodeIsAnSvgSizedForTheTextAndNeverLogged) {
  const std::string url = "https://127.0.0.1:18443/sub/0123456789abcdef0123456789abcdef?name=Zelvo%20VPN";
  auto result = run("get_subscription_qr", {{"text", url}});
  ASSERT_TRUE(result && result->ok()) << (result ? result->error() : "no answer");
  const std::string svg = result->value().get<std::string>();
  std::smatch m;
  // The back-reference \1 demands the same width and height. The match results point into svg, so
  // svg has to be a named string that outlives m.
  ASSERT_TRUE(
      std::regex_search(svg, m, std::regex(R"(^<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 (\d+) \1")")));
  // 75 bytes at level M need version 5: 37 modules, plus 4 of quiet zone on each side.
  EXPECT_EQ(std::stoi(m[1]), 37 + 8);
  EXPECT_NE(svg.find("fill=\"#fff\""), std::string::npos);
  // The text may be present only as drawn modules, not as readable markup.
  EXPECT_EQ(svg.find(url), std::string::npos);
  EXPECT_TRUE(log_.empty());
}

TEST_F(VpnClientCommandsTest, QrCodeRefusesEmptyOverlongAndMissingText) {
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"text", ""}}, "QR code failed: the text is empty"},
      {{{"text", std::string(zelvo::host::kQrMaxTextBytes + 1, 'a')}},
       "QR code failed: the text is longer than 1024 bytes"},
  };
  for (const auto& c : cases) {
    auto result = run("get_subscription_qr", c.args);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->error(), c.error);
  }
  // The limit is inclusive: 1024 bytes still give a code, while the case above with one byte more
  // is refused.
  EXPECT_TRUE(run("get_subscription_qr", {{"text", std::string(zelvo::host::kQrMaxTextBytes, 'a')}})->ok());
  // A missing text and one of the wrong type are argument errors, told apart from the refusals
  // above by their kind. Only the start of the message is pinned here.
  for (const json& args : {json::object(), json{{"text", 5}}}) {
    const auto refused = run("get_subscription_qr", args);
    ASSERT_FALSE(refused->ok());
    EXPECT_EQ(refused->kind(), zelvo::ErrorKind::invalid_arguments) << refused->error();
    EXPECT_TRUE(refused->error().starts_with("invalid args `text` for command `get_subscription_qr`: "));
  }
}

}  // namespace
