// The name that marks a folder as one of the launcher's own update folders: the only ones it ever
// removes, on either system.
#include "shell/update_folder_name.h"

#include <gtest/gtest.h>

#include <array>

namespace zelvo::testing {
namespace {

TEST(UpdateFolderNameTest, OnlyTheExactNamesTheLauncherMakesMatch) {
  const std::array<unsigned char, 8> bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(shell::update_folder_name(bytes), "zelvo-update-0123456789abcdef");
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"zelvo-update-0123456789abcdef", true},
      {"zelvo-update-ffffffffffffffff", true},
      {"zelvo-update-0123456789ABCDEF", false},   // upper case: not made by the launcher
      {"zelvo-update-0123456789abcde", false},    // 15 digits
      {"zelvo-update-0123456789abcdef0", false},  // 17
      {"zelvo-update-0123456789abcdeg", false},
      {"zelvo-update-0123456789abcde ", false},
      {"zelvo-update-", false},
      {"Zelvo-update-0123456789abcdef", false},
      {"xzelvo-update-0123456789abcdef", false},
      {"zelvo-update-0123456789abcdef.lnk", false},
      {"zelvo-vpn-1000", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_update_folder_name(c.name), c.ours) << c.name;
  EXPECT_FALSE(shell::is_update_folder_name(std::string_view("zelvo-update-0123456789abcde\0", 29)));
}

}  // namespace
}  // namespace zelvo::testing
