#include "shell/linux/reveal_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using zelvo::shell::posix::folder_to_reveal;

class RevealFolderTest : public ::testing::Test {
 protected:
  RevealFolderTest() {
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "folder" / "file.txt") << "x";
    fs::create_directory_symlink(root_ / "folder", root_ / "link");
    fs::create_symlink(root_ / "folder" / "file.txt", root_ / "file-link");
  }
  ~RevealFolderTest() override { fs::remove_all(root_); }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  const fs::path root_ = fs::temp_directory_path() / ("zelvo-reveal-" + std::to_string(::getpid()));
};

TEST_F(RevealFolderTest, ShowsOnlyTheRealFolderThatHoldsTheItem) {
  EXPECT_EQ(folder_to_reveal(at("folder/file.txt")).value(), at("folder"));
  EXPECT_EQ(folder_to_reveal(at("folder/not-there")).value(), at("folder"));
  EXPECT_EQ(folder_to_reveal(at("folder/")).value(), root_.string());
  EXPECT_EQ(folder_to_reveal("/etc").value(), "/");
}

TEST_F(RevealFolderTest, RefusesAnythingButARealFolderWithTheReason) {
  const struct {
    std::string path, why;
  } cases[] = {
      {at("folder/file.txt/x"), "is not a folder"},  // the item's own file would be handed to its application
      {"/etc/shadow/x", "/etc/shadow"},
      {at("link/file.txt"), "symbolic link"},
      {at("file-link/x"), "symbolic link"},
      {at("missing/x"), "No such file"},
      {"relative/file.txt", "not absolute"},
      {"", "not absolute"},
      {"/", "root"},
      {at("folder/../folder/file.txt"), "\"..\""},
      {at("folder/./file.txt"), "\"..\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto folder = folder_to_reveal(c.path);
    ASSERT_FALSE(folder) << *folder;
    EXPECT_TRUE(folder.error().starts_with("Cannot show " + c.path + " in its folder: ")) << folder.error();
    EXPECT_NE(folder.error().find(c.why), std::string::npos) << folder.error();
  }
}

}  // namespace
