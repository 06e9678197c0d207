// The one command table and the capability it carries: every row answers, and the platform
// operations granted are exactly the plugin rows.
#include "hosting/capability.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "command_table_harness.h"
#include "fake_shell.h"
#include "hosting/app_identity.h"

namespace {

using nlohmann::json;
using zelvo::hosting::capability_covers_caller;
using zelvo::hosting::is_platform_operation;

class CommandTableTest : public ::testing::Test {
 protected:
  zelvo::testing::FakeDesktop desktop_;
  zelvo::testing::CommandTableHarness commands_{desktop_};
};

// A row without a working handler (a name granted or listed with nothing behind it) fails here: each
// row is called with no arguments and must answer at once, by a value or a refusal of its own.
TEST_F(CommandTableTest, EveryRowIsUniqueAndAnswers) {
  std::set<std::string_view> names;
  for (const auto& row : commands_.table.rows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
    ASSERT_TRUE(row.handler) << "no handler";
    if (is_platform_operation(row.name)) {
      EXPECT_EQ(row.name.find('|'), row.name.rfind('|'));
      EXPECT_NE(row.name.find('|'), std::string_view::npos);
    }
    const zelvo::hosting::CommandResult answer = commands_.run(std::string(row.name), json::object());
    EXPECT_NE(answer.ok() ? "" : answer.error(), "no answer");
    if (!answer.ok()) {
      EXPECT_NE(answer.kind(), zelvo::ErrorKind::not_found) << answer.error();
    }
  }
}

TEST_F(CommandTableTest, GrantsTwentySevenPlatformOperationsInTheTabledGroups) {
  std::map<std::string, int> per_group;
  for (const auto& row : commands_.table.rows()) {
    if (!is_platform_operation(row.name)) continue;
    const std::string_view group = row.name.substr(7, row.name.find('|') - 7);
    ++per_group[std::string(group)];
  }
  const std::map<std::string, int> expected{{"app", 4}, {"opener", 2}, {"window", 21}};
  EXPECT_EQ(per_group, expected);
}

TEST_F(CommandTableTest, GrantsOnlyTheMainWindowOnOurOriginAndOnlyTheOperationsWithARow) {
  struct Case {
    const char* name;
    const char* window;
    std::string origin;
    bool allowed;
  };
  // The page's own origin of this build's web view.
  const std::string ours = zelvo::hosting::kAppOrigin;
  const Case cases[] = {
      {"plugin:opener|open_url", "main", ours, true},
      {"plugin:opener|reveal_item_in_dir", "main", ours, true},
      {"plugin:app|version", "main", ours, true},
      {"plugin:window|inner_size", "main", ours, true},
      {"plugin:window|internal_toggle_maximize", "main", ours, true},
      // Changing the window, the view or opening local things is not granted.
      {"plugin:window|hide", "main", ours, false},
      {"plugin:window|close", "main", ours, false},
      {"plugin:window|set_title", "main", ours, false},
      {"plugin:window|set_size", "main", ours, false},
      {"plugin:webview|set_zoom", "main", ours, false},
      {"plugin:webview|navigate", "main", ours, false},
      {"plugin:opener|open_path", "main", ours, false},
      {"plugin:app|default_window_icon", "main", ours, false},
      {"plugin:app|VERSION", "main", ours, false},
      // Another caller gets nothing.
      {"plugin:app|version", "other", ours, false},
      {"plugin:app|version", "main", ours + ":8080", false},
      {"plugin:app|version", "main", "https://zelvovpn.com", false},
      {"plugin:app|version", "main", "", false},
  };
  for (const Case& c : cases) {
    const bool allowed = capability_covers_caller(c.window, c.origin) && commands_.table.find(c.name) != nullptr;
    EXPECT_EQ(allowed, c.allowed) << c.name << " " << c.window << " " << c.origin;
  }
}

}  // namespace
