#include "shell/linux/private_temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "update_test_support.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;
using shell::posix::write_private_temp_file;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Without a runtime folder the tray icon goes to the user's own folder under the temporary one,
// never to a shared name, and a link planted at its name is replaced, not followed.
TEST(PrivateTempFileTest, TheTrayIconGoesToTheUsersOwnFolderWithoutARuntimeFolder) {
  TestFolder tmp("tmp");
  ScopedEnvironment environment;
  environment.unset("XDG_RUNTIME_DIR");
  environment.set("TMPDIR", tmp.path().string());
  const fs::path folder = tmp.path() / ("zelvo-vpn-" + std::to_string(::geteuid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0700));
  const fs::path outside = tmp.path() / "outside.png";
  write_file(outside, "someone else's file");
  fs::create_symlink(outside, folder / "zelvo-vpn-tray-icon.png");

  const auto written = write_private_temp_file("zelvo-vpn-tray-icon.png", "PNG bytes");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, (folder / "zelvo-vpn-tray-icon.png").string());
  EXPECT_EQ(read_file(*written), "PNG bytes");
  EXPECT_EQ(mode_of(*written), 0600u);
  EXPECT_EQ(read_file(outside), "someone else's file");
}

TEST(PrivateTempFileTest, AFolderOpenToOthersOrALinkIsRefused) {
  TestFolder tmp("tmp");
  ScopedEnvironment environment;
  environment.unset("XDG_RUNTIME_DIR");
  environment.set("TMPDIR", tmp.path().string());
  const fs::path folder = tmp.path() / ("zelvo-vpn-" + std::to_string(::geteuid()));

  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0777));
  auto written = write_private_temp_file("icon.png", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("has mode 0777, not 0700"), std::string::npos) << written.error();
  EXPECT_FALSE(fs::exists(folder / "icon.png"));

  fs::remove(folder);
  fs::create_directories(tmp.path() / "elsewhere");
  fs::permissions(tmp.path() / "elsewhere", fs::perms(0700));
  fs::create_directory_symlink(tmp.path() / "elsewhere", folder);
  written = write_private_temp_file("icon.png", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("symbolic link"), std::string::npos) << written.error();
  EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere" / "icon.png"));
}

}  // namespace
}  // namespace zelvo::testing
