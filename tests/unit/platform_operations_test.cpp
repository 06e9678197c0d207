#include "hosting/platform_operations.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "hosting/capability.h"
#include "hosting/command_arguments.h"

namespace {

using nlohmann::json;
using zelvo::hosting::CommandResult;
using zelvo::hosting::PlatformOperations;

class PlatformOperationsTest : public ::testing::Test {
 protected:
  PlatformOperationsTest() { windows_.by_label["main"] = &window_; }
  CommandResult run(const std::string& name, const json& args = nullptr) { return operations_.run(name, args, "main"); }

  zelvo::testing::FakeWindow window_;
  zelvo::testing::FakeWindows windows_;
  zelvo::testing::FakeUrlOpener opener_;
  PlatformOperations operations_{windows_, opener_};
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
  EXPECT_TRUE(window_.calls.empty()) << "a query changed the window";
}

TEST_F(PlatformOperationsTest, WindowQueriesNameTheMissingWindow) {
  const CommandResult result = run("plugin:window|title", json{{"label", "other"}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "window not found: other");
  windows_.by_label.clear();
  EXPECT_EQ(run("plugin:window|get_all_windows").value(), json::array());
}

TEST_F(PlatformOperationsTest, TogglesMaximize) {
  EXPECT_TRUE(run("plugin:window|internal_toggle_maximize").ok());
  EXPECT_EQ(window_.calls, std::vector<std::string>{"toggle_maximize"});
  EXPECT_TRUE(window_.maximized);
}

TEST_F(PlatformOperationsTest, OpenerOpensInScopeAndRefusesAChosenApplication) {
  EXPECT_TRUE(run("plugin:opener|open_url", json{{"url", "https://zelvovpn.com/"}, {"with", nullptr}}).ok());
  EXPECT_EQ(run("plugin:opener|open_url", json{{"url", "file:///etc/passwd"}}).error(),
            "Not allowed to open url file:///etc/passwd");
  const CommandResult with_app = run("plugin:opener|open_url", json{{"url", "https://a/"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(with_app.ok());
  EXPECT_NE(with_app.error().find("/bin/sh"), std::string::npos);
  EXPECT_TRUE(run("plugin:opener|reveal_item_in_dir", json{{"path", "/tmp/a b"}}).ok());
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"https://zelvovpn.com/"});
  EXPECT_EQ(opener_.revealed, std::vector<std::string>{"/tmp/a b"});

  opener_.failure = "Operation not supported";
  EXPECT_EQ(run("plugin:opener|open_url", json{{"url", "tel:+1"}}).error(), "Operation not supported");
}

// The capability grants nothing the host does not run: a name granted without an implementation
// fails here.
TEST_F(PlatformOperationsTest, EveryGrantedOperationIsImplemented) {
  for (const auto& op : zelvo::hosting::granted_operations()) {
    const std::string name(op.name);
    try {
      const CommandResult result = run(name, json::object());
      if (!result) {
        EXPECT_NE(result.kind(), zelvo::ErrorKind::not_found) << name << ": " << result.error();
      }
    } catch (const zelvo::hosting::InvalidArguments&) {
      // It reads its arguments: it is implemented.
    }
  }
  for (const char* missing : {"plugin:menu|new", "plugin:tray|set_icon", "plugin:event|emit"}) {
    const CommandResult result = run(missing, json::object());
    ASSERT_FALSE(result.ok()) << missing;
    EXPECT_EQ(result.kind(), zelvo::ErrorKind::not_found);
    EXPECT_EQ(result.error(), std::string(missing) + " is not available on this platform");
  }
}

}  // namespace
