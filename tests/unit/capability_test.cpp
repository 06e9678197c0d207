#include "hosting/capability.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "hosting/app_identity.h"

namespace {

using zelvo::hosting::capability_allows;
using zelvo::hosting::granted_operations;

TEST(CapabilityTest, GrantsTwentySevenUniqueOperationsInTheTabledGroups) {
  std::map<std::string, int> per_group;
  std::set<std::string_view> names;
  for (const auto& op : granted_operations()) {
    ++per_group[std::string(op.group)];
    EXPECT_TRUE(names.insert(op.name).second) << "listed twice: " << op.name;
    EXPECT_TRUE(op.name.starts_with("plugin:")) << op.name;
    EXPECT_EQ(op.name.find('|'), op.name.rfind('|')) << op.name;
  }
  const std::map<std::string, int> expected{{"Application", 4}, {"Link opener", 2}, {"Window", 21}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(names.size(), 27u);
}

TEST(CapabilityTest, AppliesOnlyToTheMainWindowOnOurOrigin) {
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
    EXPECT_EQ(capability_allows(c.name, c.window, c.origin), c.allowed) << c.name << " " << c.window << " " << c.origin;
  }
}

}  // namespace
