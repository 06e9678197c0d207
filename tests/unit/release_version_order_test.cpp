// The host's release order against the table of cases the page is tested against as well, so the
// page's "a newer release" and the host's agree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <string>

#include "host/update/release_version.h"

namespace zelvo::testing {
namespace {

using host::update::compare_release_versions;
using host::update::parse_release_version;

nlohmann::json shared_cases() {
  std::ifstream in(std::string(ZELVO_SOURCE_DIR) + "/tests/data/release-version-order.json");
  return nlohmann::json::parse(in);
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

TEST(ReleaseVersionOrderTest, TheSharedTableOfCases) {
  const nlohmann::json cases = shared_cases();
  ASSERT_FALSE(cases.at("order").empty());
  for (const auto& c : cases.at("order")) {
    const std::string a = c.at(0);
    const std::string b = c.at(1);
    const int order = c.at(2);
    SCOPED_TRACE(a + " vs " + b);
    const auto va = parse_release_version(a);
    const auto vb = parse_release_version(b);
    ASSERT_TRUE(va && vb);
    EXPECT_EQ(sign(compare_release_versions(*va, *vb)), order);
    EXPECT_EQ(sign(compare_release_versions(*vb, *va)), -order);
  }
  for (const auto& text : cases.at("invalid")) {
    EXPECT_FALSE(parse_release_version(text.get<std::string>())) << text;
  }
}

}  // namespace
}  // namespace zelvo::testing
