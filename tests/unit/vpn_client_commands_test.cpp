#include "host/vpn_client_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "host/qr_code.h"
#include "hosting/command_arguments.h"

namespace {

using nlohmann::json;
using zelvo::hosting::CommandResult;

class RecordingDispatcher : public zelvo::hosting::HostCommandDispatcher {
 public:
  std::vector<std::string> names;
  bool dispatch(const std::string& name, const json&, zelvo::hosting::CommandReply reply) override {
    names.push_back(name);
    if (name != "get_autostart") return false;
    reply(CommandResult(true));
    return true;
  }
};

class VpnClientCommandsTest : public ::testing::Test {
 protected:
  std::optional<CommandResult> run(const std::string& name, const json& args = nullptr, bool* found = nullptr) {
    std::optional<CommandResult> out;
    const bool handled = commands_.dispatch(name, args, [&out](CommandResult r) { out = std::move(r); });
    if (found) *found = handled;
    return out;
  }

  zelvo::testing::FakeUrlOpener opener_;
  RecordingDispatcher next_;
  std::vector<std::string> log_;
  zelvo::host::VpnClientCommands commands_{opener_, next_, [this](const std::string& line) { log_.push_back(line); }};
};

TEST_F(VpnClientCommandsTest, AnswersWhichClientsHaveAHandlerAndLogsSchemesOnly) {
  struct Case {
    std::set<std::string> registered;
    json answer;
    std::string line;
  };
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
    log_.clear();
    auto result = run("get_vpn_clients");
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), c.answer);
    EXPECT_EQ(log_, std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(VpnClientCommandsTest, OtherNamesGoToTheNextDispatcher) {
  bool found = false;
  auto result = run("get_autostart", nullptr, &found);
  EXPECT_TRUE(found);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->value(), json(true));
  EXPECT_FALSE(commands_.dispatch("no_such_command", nullptr, [](CommandResult) { FAIL() << "answered"; }));
  EXPECT_EQ(next_.names, (std::vector<std::string>{"get_autostart", "no_such_command"}));
}

TEST_F(VpnClientCommandsTest, QrCodeIsAnSvgSizedForTheTextAndNeverLogged) {
  const std::string url = "https://127.0.0.1:18443/sub/0123456789abcdef0123456789abcdef?name=Zelvo%20VPN";
  auto result = run("get_subscription_qr", {{"text", url}});
  ASSERT_TRUE(result && result->ok()) << (result ? result->error() : "no answer");
  const std::string svg = result->value().get<std::string>();
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(svg, m, std::regex(R"(^<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 (\d+) \1")")));
  // 75 bytes at level M need version 5: 37 modules, plus 4 of quiet zone on each side.
  EXPECT_EQ(std::stoi(m[1]), 37 + 8);
  EXPECT_NE(svg.find("fill=\"#fff\""), std::string::npos);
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
  EXPECT_TRUE(run("get_subscription_qr", {{"text", std::string(zelvo::host::kQrMaxTextBytes, 'a')}})->ok());
  EXPECT_THROW(run("get_subscription_qr", json::object()), zelvo::hosting::InvalidArguments);
  EXPECT_THROW(run("get_subscription_qr", {{"text", 5}}), zelvo::hosting::InvalidArguments);
}

}  // namespace
