/*
 * Calls the granted commands by row name through a command table harness built over a fake
 * desktop, and checks both the answer and what the call did to the fakes. A test sets state on the
 * window or opener fake, calls run(), then reads the result and the calls the fake recorded.
 * Refusals are checked by their exact error or by what the error names. gtest builds a new fixture
 * for each test, so a flag such as window_open = false does not carry over.
 */
#include "hosting/platform_operations.h"

#include <gtest/gtest.h>

#include "command_table_harness.h"
#include "fake_shell.h"

namespace {

using nlohmann::json;
using zelvo::hosting::CommandResult;

// The granted platform operations, called through their rows as the page calls them.
class PlatformOperationsTest : public ::testing::Test {
 protected:
  CommandResult run(const std::string& name, const json& args = nullptr) { return commands_.run(name, args); }

  zelvo::testing::FakeDesktop desktop_;
  // Built from desktop_, and the two references below point into these objects. Members initialise
  // from top to bottom, so this order has to stay.
  zelvo::testing::CommandTableHarness commands_{desktop_};
  zelvo::testing::FakeWindow& window_ = desktop_.window;
  zelvo::testing::FakeUrlOpener& opener_ = commands_.opener;
};

TEST_F(PlatformOperationsTest, AnswersApplicationInformationAndWindowQueries) {
  window_.maximized = true;
  struct Case {
    const char* name;
    json result;
  };
  const Case cases[] = {
      {"plugin:app|name", "Zelvo VPN"},
      {"plugin:app|version", "5.0.0"},
      {"plugin:app|identifier", "vov.oduzizev.iviroduz"},
      {"plugin:window|get_all_windows", json::array({"main"})},
      {"plugin:window|title", "Zelvo VPN"},
      {"plugin:window|inner_size", json{{"width", 900}, {"height", 680}}},
      {"plugin:window|outer_position", json{{"x", 9}, {"y", 8}}},
      {"plugin:window|scale_factor", 1.5},
      {"plugin:window|theme", "dark"},
      {"plugin:window|is_maximized", true},
      {"plugin:window|is_minimized", false},
      {"plugin:window|is_visible", true},
      {"plugin:window|is_closable", true},
      {"plugin:window|is_always_on_top", false},
  };
  for (const Case& c : cases) {
    const CommandResult result = run(c.name);
    EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result.value(), c.result) << c.name;
  }
  // TogglesMaximize finds its toggle in the same log, so an empty log here means that none of the
  // rows above was recorded as a change.
  EXPECT_TRUE(window_.calls.empty()) << "a query changed the window";
}

TEST_F(PlatformOperationsTest, WindowQueriesNameTheMissingWindow) {
  const CommandResult result = run("plugin:window|title", json{{"label", "other"}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "window not found: other");
  // With no window open the list is an empty array and not an error, unlike a label that matches
  // nothing.
  desktop_.window_open = false;
  EXPECT_EQ(run("plugin:window|get_all_windows").value(), json::array());
}

TEST_F(PlatformOperationsTest, TogglesMaximize) {
  EXPECT_TRUE(run("plugin:window|internal_toggle_maximize").ok());
  EXPECT_EQ(window_.calls, std::vector<std::string>{"toggle_maximize"});
  EXPECT_TRUE(window_.maximized);
}

TEST_F(PlatformOperationsTest, OpenerOpensInScopeAndRefusesAChosenApplication) {
  // A null "with" counts as no application chosen, so the address still opens.
  EXPECT_TRUE(run("plugin:opener|open_url", json{{"url", "https://zelvovpn.com/"}, {"with", nullptr}}).ok());
  EXPECT_EQ(run("plugin:opener|open_url", json{{"url", "file:///etc/passwd"}}).error(),
            "Not allowed to open url file:///etc/passwd");
  const CommandResult with_app = run("plugin:opener|open_url", json{{"url", "https://a/"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(with_app.ok());
  // The error has to name the application, which ties the refusal to "with" and not to the
  // address.
  EXPECT_NE(with_app.error().find("/bin/sh"), std::string::npos);
  EXPECT_TRUE(run("plugin:opener|reveal_item_in_dir", json{{"path", "/tmp/a b"}}).ok());
  // One entry after three open_url calls: neither refused call reached the opener. The space in
  // the revealed path also arrives unescaped.
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"https://zelvovpn.com/"});
  EXPECT_EQ(opener_.revealed, std::vector<std::string>{"/tmp/a b"});

  // From here the opener itself fails, and its text has to come back unchanged as the command's
  // error.
  opener_.failure = "Operation not supported";
  EXPECT_EQ(run("plugin:opener|open_url", json{{"url", "tel:+1"}}).error(), "Operation not supported");
}

}  // namespace
