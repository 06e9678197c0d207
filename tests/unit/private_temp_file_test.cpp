#include "shell/linux/private_temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

// A fixed folder that is not ours to use (open to others, a link, another user's) is passed over
// for a fresh one of our own under the same base: nothing goes into the refused folder, and one
// fresh folder serves the rest of the process.
TEST(PrivateTempFileTest, AFolderNotOursToUseIsPassedOverForAFreshOne) {
  TestFolder tmp("tmp");
  ScopedEnvironment environment;
  environment.unset("XDG_RUNTIME_DIR");
  environment.set("TMPDIR", tmp.path().string());
  const std::string own = "zelvo-vpn-" + std::to_string(::geteuid());
  const fs::path folder = tmp.path() / own;
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  struct Case {
    std::string name;
    std::function<bool()> prepare;  // false: cannot be set up by this user
  };
  const Case cases[] = {
      {"open to others",
       [&] {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms(0777));
         return true;
       }},
      {"a link to a private folder",
       [&] {
         fs::create_directories(tmp.path() / "elsewhere");
         fs::permissions(tmp.path() / "elsewhere", fs::perms(0700));
         fs::create_directory_symlink(tmp.path() / "elsewhere", folder);
         return true;
       }},
      {"another user's",
       [&] {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms(0700));
         return ::chown(folder.c_str(), other, static_cast<gid_t>(-1)) == 0;
       }},
  };
  std::string fresh;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(tmp.path() / "elsewhere");
    if (!c.prepare()) continue;
    const auto written = write_private_temp_file("icon.png", "PNG bytes");
    ASSERT_TRUE(written) << written.error();
    const fs::path made = fs::path(*written).parent_path();
    EXPECT_EQ(made.parent_path(), tmp.path());
    EXPECT_TRUE(made.filename().string().starts_with(own + "-")) << made;
    EXPECT_EQ(mode_of(made), 0700u);
    EXPECT_EQ(read_file(*written), "PNG bytes");
    EXPECT_FALSE(fs::exists(folder / "icon.png"));
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere" / "icon.png"));
    if (fresh.empty()) fresh = made.string();
    EXPECT_EQ(made.string(), fresh);
  }
}

TEST(PrivateTempFileTest, NoFolderAtAllIsAFailure) {
  TestFolder tmp("tmp");
  ScopedEnvironment environment;
  const fs::path base = tmp.path() / "a-file";
  write_file(base, "");
  environment.set("XDG_RUNTIME_DIR", base.string());
  const auto written = write_private_temp_file("icon.png", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("Not a directory"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace zelvo::testing
