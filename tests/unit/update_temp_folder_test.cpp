#include "shell/linux/update_temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "update_test_support.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;
using shell::posix::open_private_folder;
using shell::posix::private_temp_folder_path;

TEST(UpdateTempFolderTest, RuntimeFolderFirstThenAFolderOfTheUserUnderTmp) {
  const std::string own = "zelvo-vpn-" + std::to_string(::geteuid());
  struct Case {
    const char* runtime;
    const char* tmpdir;
    std::string folder;
  };
  const Case cases[] = {
      {"/run/user/1000", "/var/tmp", "/run/user/1000"},
      {nullptr, "/var/tmp", "/var/tmp/" + own},
      {"", "", "/tmp/" + own},
      {nullptr, nullptr, "/tmp/" + own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ScopedEnvironment environment;
    c.runtime ? environment.set("XDG_RUNTIME_DIR", c.runtime) : environment.unset("XDG_RUNTIME_DIR");
    c.tmpdir ? environment.set("TMPDIR", c.tmpdir) : environment.unset("TMPDIR");
    EXPECT_EQ(private_temp_folder_path(), c.folder);
  }
}

TEST(UpdateTempFolderTest, MissingFolderIsMadePrivateWhateverTheUmask) {
  TestFolder root("private");
  const fs::path folder = root.path() / "made";
  const mode_t old_umask = ::umask(0222);  // would leave the folder without write permission
  const auto opened = open_private_folder(folder.string());
  ::umask(old_umask);
  ASSERT_TRUE(opened.ok()) << opened.error();
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(UpdateTempFolderTest, FolderOthersCouldWriteToOrReplaceIsRefused) {
  TestFolder root("private");
  const fs::path folder = root.path() / "tmp";
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"ours 0700",
       [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0700);
       },
       ""},
      {"open to others",
       [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0755);
       },
       folder.string() + " has mode 0755, not 0700"},
      {"group may enter",
       [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0710);
       },
       folder.string() + " has mode 0710, not 0700"},
      {"symbolic link to a private folder",
       [&] {
         fs::create_directory(root.path() / "elsewhere");
         ::chmod((root.path() / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(root.path() / "elsewhere", folder);
       },
       folder.string() + " is a symbolic link, not a private folder"},
      {"a file", [&] { write_file(folder, "not a folder"); }, folder.string() + ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(root.path() / "elsewhere");
    c.prepare();
    const auto opened = open_private_folder(folder.string());
    if (c.refusal.empty()) {
      ASSERT_TRUE(opened.ok()) << opened.error();
    } else {
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error(), c.refusal);
    }
  }
}

TEST(UpdateTempFolderTest, FolderOfAnotherUserIsRefused) {
  TestFolder root("private");
  const fs::path folder = root.path() / "theirs";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  if (::chown(folder.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "only root can give a folder away";
  const auto opened = open_private_folder(folder.string());
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), folder.string() + " belongs to another user (uid " + std::to_string(other) + ")");
}

}  // namespace
}  // namespace zelvo::testing
