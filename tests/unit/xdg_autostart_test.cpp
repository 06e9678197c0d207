/*
 * Checks the desktop entry that starts the app at login: where it lies, what it contains, and how
 * turning it on and off succeeds or fails. The tests work on real files, so the fixture points
 * XDG_CONFIG_HOME into a temporary folder and puts the environment back afterwards. enable writes
 * the entry and returns an error or none, is_enabled looks at the file, and disable removes it and
 * reports nothing.
 */
#include "shell/linux/xdg_autostart.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "result_text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using zelvo::shell::posix::XdgAutostart;

// Runs each test with XDG_CONFIG_HOME pointing into a fresh temporary folder.
class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together give each test its own folder, even when several
    // test processes run at once.
    root_ = fs::temp_directory_path() / ("zelvo-autostart-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run with the same process id may have left files behind, which would upset the
    // tests that count directory entries.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer from getenv. A
      // variable that wasn't set is kept as an empty optional, so TearDown removes it again and
      // doesn't leave it set to an empty text.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Spelled out by hand, not taken from default_autostart_entry_path, so the two can be checked
  // against each other. SetUp doesn't create these folders; enable has to.
  fs::path entry() const { return root_ / "config" / "autostart" / "DiverIVE.desktop"; }
  // The entry at its place in the user's configuration folder.
  static XdgAutostart in_config() {
    return XdgAutostart("Zelvo VPN", zelvo::shell::posix::default_autostart_entry_path("DiverIVE"));
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(XdgAutostartTest, EntryPathFollowsXdgConfigHomeThenHome) {
  EXPECT_EQ(zelvo::shell::posix::default_autostart_entry_path("DiverIVE"), entry().string());
  ::setenv("HOME", "/home/someone", 1);
  // An empty or relative XDG_CONFIG_HOME counts as not set, and the path falls back to .config
  // under HOME.
  for (const char* ignored : {"", "relative/config"}) {
    ::setenv("XDG_CONFIG_HOME", ignored, 1);
    EXPECT_EQ(zelvo::shell::posix::default_autostart_entry_path("DiverIVE"),
              "/home/someone/.config/autostart/DiverIVE.desktop");
  }
}

TEST_F(XdgAutostartTest, OnOffOnAgainRewritesTheFileWithTheCurrentPath) {
  XdgAutostart autostart = in_config();
  EXPECT_FALSE(autostart.is_enabled());
  autostart.disable();  // off when already off: nothing to do, nothing fails

  ASSERT_EQ(zelvo::testing::error_of(autostart.enable("/old/zelvo-vpn")), std::nullopt);
  EXPECT_TRUE(autostart.is_enabled());
  // Turning it off deletes the file; it doesn't merely mark the entry as disabled.
  autostart.disable();
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_FALSE(fs::exists(entry()));

  ASSERT_EQ(zelvo::testing::error_of(autostart.enable("/old/zelvo-vpn")), std::nullopt);
  // Enabled a second time without being turned off in between: the old file must be replaced as a
  // whole, so the comparison below finds only the new path.
  ASSERT_EQ(zelvo::testing::error_of(autostart.enable("/new/zelvo-vpn")), std::nullopt);
  const std::string text = read(entry());
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Zelvo VPN\nTryExec=/new/zelvo-vpn\n"
            "Exec=\"/new/zelvo-vpn\" --minimized\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // Nothing but the entry is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(XdgAutostartTest, AnEmptyEntryCountsAsOff) {
  fs::create_directories(entry().parent_path());
  // Opening and closing the stream leaves a file of zero length.
  std::ofstream(entry()).close();
  EXPECT_FALSE(in_config().is_enabled());
  std::ofstream(entry()) << "x";
  // One byte is enough to count as on, so the state depends on the file having content and not on
  // that content being a valid entry.
  EXPECT_TRUE(in_config().is_enabled());
}

TEST_F(XdgAutostartTest, AnEntryOfAnOlderVersionCountsAsOnAndIsRewrittenInTheNewForm) {
  // Written before the quiet start and TryExec existed.
  fs::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Zelvo VPN\n"
                            "Exec=\"/opt/zelvo-vpn/zelvo-vpn\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  XdgAutostart autostart = in_config();
  EXPECT_TRUE(autostart.is_enabled());
  // The entry already counts as on, yet enable must still write it again, or an old entry would
  // keep its old form for good.
  ASSERT_EQ(zelvo::testing::error_of(autostart.enable("/opt/zelvo-vpn/zelvo-vpn")), std::nullopt);
  const std::string text = read(entry());
  EXPECT_NE(text.find("\nTryExec=/opt/zelvo-vpn/zelvo-vpn\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/zelvo-vpn/zelvo-vpn\" --minimized\n"), std::string::npos) << text;
}

TEST(DesktopEntryTest, TryExecCarriesThePathWithTheValueEscapesOnly) {
  // The literal holds one backslash before "slash", and the file must hold two. The space and the
  // dollar sign stay as they are, and there are no quotes: TryExec is a plain path, while Exec is
  // a command line with quoting rules of its own.
  const std::string text = zelvo::shell::posix::autostart_desktop_entry("Zelvo VPN", "/opt/a b/back\\slash/$x");
  EXPECT_NE(text.find("\nTryExec=/opt/a b/back\\\\slash/$x\n"), std::string::npos) << text;
}

TEST(DesktopExecTest, QuotesAndEscapesThePath) {
  struct Case {
    const char* path;
    const char* exec;  // as written in the file
  };
  const Case cases[] = {
      {"/opt/Zelvo VPN/zelvo-vpn", R"("/opt/Zelvo VPN/zelvo-vpn")"},
      // Each Exec escape's backslash is itself escaped in the file, as readers unescape the value first.
      {R"(/opt/say "hi"/zelvo)", R"("/opt/say \\"hi\\"/zelvo")"},
      {"/opt/$HOME/`id`/zelvo", R"("/opt/\\$HOME/\\`id\\`/zelvo")"},
      {R"(/opt/back\slash/zelvo)", R"("/opt/back\\\\slash/zelvo")"},
      {"/opt/100%/zelvo", R"("/opt/100%%/zelvo")"},
      {"/opt/line\nbreak/zelvo", R"("/opt/line\nbreak/zelvo")"},
  };
  for (const Case& c : cases) EXPECT_EQ(zelvo::shell::posix::desktop_exec_value(c.path), c.exec) << c.path;
}

TEST_F(XdgAutostartTest, FailuresNameTheStepAndTheSystemReason) {
  // A file where the folder should be; a name too long for the fresh file beside it; a folder
  // where the entry should be.
  std::ofstream(root_ / "plain-file") << "x";
  fs::create_directories(root_ / "long");
  // The folder inside keeps the entry's place from being an empty folder, which a plain removal
  // could delete. The count further down expects it to be still there after disable.
  fs::create_directories(root_ / "taken" / "DiverIVE.desktop" / "inside");
  struct Case {
    fs::path entry;
    const char* error;
  };
  // Each entry gets one step further than the one before: creating the folder, writing the fresh
  // file, renaming it into place. The second name has 250 + 8 = 258 characters, over the usual
  // limit of 255 for a file name.
  const Case cases[] = {
      {root_ / "plain-file" / "autostart" / "DiverIVE.desktop", "autostart folder create failed: Not a directory"},
      {root_ / "long" / (std::string(250, 'a') + ".desktop"), "autostart file write failed: File name too long"},
      {root_ / "taken" / "DiverIVE.desktop", "autostart file rename failed: Is a directory"},
  };
  for (const Case& c : cases) {
    XdgAutostart autostart("Zelvo VPN", c.entry.string());
    EXPECT_EQ(zelvo::testing::error_of(autostart.enable("/p")), c.error);
    // Also called right after a failed enable, where there may be no entry, or something in its
    // place that can't be removed as a file.
    autostart.disable();  // never fails
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "long"), fs::directory_iterator()), 0)
      << "a temporary file was left";
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "taken"), fs::directory_iterator()), 1)
      << "a temporary file was left";

  if (::geteuid() == 0) return;  // file permissions do not stop root
  const fs::path locked = root_ / "locked";
  fs::create_directories(locked);
  // Without the write right nothing can be created inside, while existing names can still be
  // looked up. The two entries below therefore fail at different steps: one needs a new folder
  // here, the other already has its folder and fails on the file.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  XdgAutostart cannot_make_folder("Zelvo VPN", (locked / "autostart" / "DiverIVE.desktop").string());
  EXPECT_EQ(zelvo::testing::error_of(cannot_make_folder.enable("/p")),
            "autostart folder create failed: Permission denied");
  XdgAutostart cannot_write("Zelvo VPN", (locked / "DiverIVE.desktop").string());
  EXPECT_EQ(zelvo::testing::error_of(cannot_write.enable("/p")), "autostart file write failed: Permission denied");
  // TearDown gives back the rights of root_ alone, so the test restores those of the locked folder
  // itself.
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
