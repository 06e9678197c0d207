#include "hosting/capability.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using zelvo::hosting::capability_allows;
using zelvo::hosting::granted_operations;

TEST(CapabilityTest, GrantsNinetyFourUniqueOperationsInTheTabledGroups) {
  std::map<std::string, int> per_group;
  std::set<std::string_view> names;
  for (const auto& op : granted_operations()) {
    ++per_group[std::string(op.group)];
    EXPECT_TRUE(names.insert(op.name).second) << "listed twice: " << op.name;
    EXPECT_TRUE(op.name.starts_with("plugin:")) << op.name;
    EXPECT_EQ(op.name.find('|'), op.name.rfind('|')) << op.name;
  }
  const std::map<std::string, int> expected{{"Application", 8}, {"Events", 4},  {"Images", 5},    {"Menus", 22},
                                            {"Link opener", 2}, {"Paths", 8},   {"Resources", 1}, {"Tray", 12},
                                            {"Web view", 4},    {"Window", 28}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(names.size(), 94u);
}

TEST(CapabilityTest, AppliesOnlyToTheMainWindowOnOurOrigin) {
  struct Case {
    const char* name;
    const char* window;
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", "main", "zelvo://localhost", true},
      {"plugin:opener|reveal_item_in_dir", "main", "zelvo://localhost", true},
      {"plugin:app|version", "main", "zelvo://localhost", true},
      {"plugin:window|inner_size", "main", "zelvo://localhost", true},
      {"plugin:window|internal_toggle_maximize", "main", "zelvo://localhost", true},
      // Changing the window, the view or opening local things is not granted.
      {"plugin:window|hide", "main", "zelvo://localhost", false},
      {"plugin:window|close", "main", "zelvo://localhost", false},
      {"plugin:window|set_title", "main", "zelvo://localhost", false},
      {"plugin:window|set_size", "main", "zelvo://localhost", false},
      {"plugin:webview|set_zoom", "main", "zelvo://localhost", false},
      {"plugin:webview|navigate", "main", "zelvo://localhost", false},
      {"plugin:opener|open_path", "main", "zelvo://localhost", false},
      {"plugin:app|default_window_icon", "main", "zelvo://localhost", false},
      {"plugin:app|VERSION", "main", "zelvo://localhost", false},
      // Another caller gets nothing.
      {"plugin:app|version", "other", "zelvo://localhost", false},
      {"plugin:app|version", "main", "zelvo://localhost:8080", false},
      {"plugin:app|version", "main", "https://zelvovpn.com", false},
      {"plugin:app|version", "main", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capability_allows(c.name, c.window, c.origin), c.allowed) << c.name << " " << c.window << " " << c.origin;
  }
}

}  // namespace
