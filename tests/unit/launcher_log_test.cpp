/*
 * Drives the launcher's log through the POSIX environment and sink in a scratch folder, checking
 * the path, the entry format, the permissions and the fallback when the place cannot be used. A
 * test sets the environment, calls start_log, writes with log_line and reads the file back. That
 * order matters, because the path is worked out from the environment when start_log is called. The
 * working folder and the environment belong to the whole process, so the fixture saves both and
 * puts them back.
 */
#include "host/launcher_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "shell/linux/posix_log_sink.h"
#include "shell/linux/posix_process_environment.h"

namespace fs = std::filesystem;
using zelvo::host::data_folder;
using zelvo::host::log_file_path;
using zelvo::host::log_line;

namespace {

// Runs each test in a fresh folder with the log's environment under its control.
class LauncherLogTest : public ::testing::Test {
 protected:
  // The process id and test name keep concurrent runs apart, and removing the folder first clears
  // what an earlier run with the same id left behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zelvo-log-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Remembered before the move, since the last fallback "./Zelvo VPN" is relative and has to
    // land inside root_.
    old_cwd_ = fs::current_path();
    fs::current_path(root_);
    save("XDG_DATA_HOME");
    save("HOME");
  }
  void TearDown() override {
    // Leave root_ before it is deleted, so the process is not left in a folder that no longer
    // exists.
    fs::current_path(old_cwd_);
    // An empty optional means the variable was not set before the test, so it is unset again
    // instead of being set to "".
    for (auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }
  // Copies the value at once, because the pointer from getenv may stop being valid after a later
  // setenv.
  void save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  // A missing file reads as an empty string, so a failed write shows up in the caller's
  // comparison.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Points the log at the folder the environment names now, as start-up does.
  void start_log() { zelvo::host::start_log(sink_, log_file_path(environment_)); }

  zelvo::shell::posix::PosixProcessEnvironment environment_;
  zelvo::shell::posix::PosixLogSink sink_;
  fs::path root_, old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LauncherLogTest, DataFolderFallsBackFromXdgToHomeToWorkingFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string folder;
  };
  // The third row shows that an empty XDG_DATA_HOME counts as unset, and the last that the working
  // folder is used when HOME is missing too.
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/Zelvo VPN"},
      {nullptr, "/home/u", "/home/u/.local/share/Zelvo VPN"},
      {"", "/home/u", "/home/u/.local/share/Zelvo VPN"},
      {nullptr, nullptr, "./Zelvo VPN"},
  };
  for (const auto& c : cases) {
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(data_folder(environment_), c.folder);
    EXPECT_EQ(log_file_path(environment_), c.folder + "/launcher.log");
  }
}

TEST_F(LauncherLogTest, AppendsWholeEntriesWithUnixSecondsAndCreatesTheFolder) {
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // Taken in whole seconds like the stamps, so an entry written within the same second still lies
  // in the inclusive range checked below.
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  start_log();
  log_line("launcher starting");
  log_line("Zelvo VPN failed to start:\nboom\n\nLog: x");
  const auto after =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

  const std::string text = read(root_ / "Zelvo VPN" / "launcher.log");
  std::smatch m;
  // The match must cover the whole file: two stamps for two entries, with the line breaks inside
  // the second message kept and one newline after it.
  ASSERT_TRUE(std::regex_match(
      text, m,
      std::regex(
          R"(\[([1-9][0-9]*)\] launcher starting\n\[([1-9][0-9]*)\] Zelvo VPN failed to start:\nboom\n\nLog: x\n)")))
      << text;
  // Group 0 is the whole match; 1 and 2 are the stamps.
  for (int i : {1, 2}) {
    const long long stamp = std::stoll(m[i]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
}

TEST_F(LauncherLogTest, KeepsExistingContentAndAppendsAtTheEnd) {
  ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  fs::create_directories(root_ / "Zelvo VPN");
  // The temporary stream closes at the end of this statement, so the old line is on disk before
  // logging starts.
  std::ofstream(root_ / "Zelvo VPN" / "launcher.log") << "older line\n";
  start_log();
  log_line("second");
  const std::string text = read(root_ / "Zelvo VPN" / "launcher.log");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(text.rfind("older line\n[", 0), 0u) << text;
  // "] second\n" is 9 characters long, so this compares exactly the end of the file.
  EXPECT_EQ(text.substr(text.size() - 9), "] second\n");
}

TEST_F(LauncherLogTest, UnwritableLocationLosesTheEntrySilently) {
  if (::geteuid() == 0) {
    // root ignores permission bits: make the data folder's name an existing file instead.
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    std::ofstream(root_ / "Zelvo VPN") << "not a folder";
    start_log();
    log_line("lost");
    EXPECT_EQ(read(root_ / "Zelvo VPN"), "not a folder");
    return;
  }
  fs::create_directories(root_ / "ro");
  // Without the write bit no subfolder can be created; the execute bit stays so that the check
  // below can still look inside.
  fs::permissions(root_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  ::setenv("XDG_DATA_HOME", (root_ / "ro").c_str(), 1);
  start_log();
  log_line("lost");
  EXPECT_FALSE(fs::exists(root_ / "ro" / "Zelvo VPN"));
}

}  // namespace

namespace {

// Starts with no data folder at all, so the modes of both created levels and of the file are
// checked.
TEST_F(LauncherLogTest, FolderAndFileAreTheUsersAloneAndAnOlderReadableLogIsNarrowed) {
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  start_log();
  log_line("launcher starting");
  const auto mode = [](const fs::path& p) {
    struct stat status {};
    EXPECT_EQ(::stat(p.c_str(), &status), 0) << p;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one
    // fails the comparison.
    return status.st_mode & 07777;
  };
  EXPECT_EQ(mode(root_ / "data"), 0700u);
  EXPECT_EQ(mode(root_ / "data" / "Zelvo VPN"), 0700u);
  EXPECT_EQ(mode(root_ / "data" / "Zelvo VPN" / "launcher.log"), 0600u);

  ::chmod((root_ / "data" / "Zelvo VPN").c_str(), 0755);
  ::chmod((root_ / "data" / "Zelvo VPN" / "launcher.log").c_str(), 0644);
  // There is no second start_log here: writing an entry must itself narrow the modes loosened
  // above.
  log_line("again");
  EXPECT_EQ(mode(root_ / "data" / "Zelvo VPN"), 0700u);
  EXPECT_EQ(mode(root_ / "data" / "Zelvo VPN" / "launcher.log"), 0600u);
}

// A log place that is not this user's own is refused, and the entries go to standard error: a FIFO
// at the name does not hold the start, another user's file or folder receives nothing.
TEST_F(LauncherLogTest, ALogPlaceNotTheUsersOwnIsRefusedAndEntriesGoToStandardError) {
  // A user id that is sure to differ from the one running the test.
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  const fs::path folder = root_ / "data" / "Zelvo VPN";
  const fs::path log = folder / "launcher.log";
  struct Case {
    std::string name;
    std::function<bool()> prepare;  // false: this user cannot set it up
    std::string reason;
  };
  const Case cases[] = {
      {"a FIFO at the log's name", [&] { return ::mkfifo(log.c_str(), 0600) == 0; }, log.string() + ": "},
      {"a folder at the log's name", [&] { return fs::create_directory(log); }, log.string()},
      {"another user's log file",
       [&] {
         std::ofstream(log) << "theirs\n";
         // A group of -1 leaves the group as it is; changing the owner normally needs privileges,
         // and a failure makes prepare return false.
         return ::chown(log.c_str(), other, static_cast<gid_t>(-1)) == 0;
       },
       log.string() + " belongs to another user (uid " + std::to_string(other) + ")"},
      {"another user's data folder", [&] { return ::chown(folder.c_str(), other, static_cast<gid_t>(-1)) == 0; },
       folder.string() + " belongs to another user (uid " + std::to_string(other) + ")"},
  };
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each case, since the one before may have left a FIFO, a folder or a changed
    // owner behind.
    fs::remove_all(root_ / "data");
    fs::create_directories(folder);
    if (!c.prepare()) continue;
    // A new sink for each case, so nothing one remembers carries over to the next.
    zelvo::shell::posix::PosixLogSink sink;
    zelvo::host::start_log(sink, log_file_path(environment_));
    ::testing::internal::CaptureStderr();
    ::alarm(10);  // a blocking open ends the test instead of hanging it
    log_line("first");
    log_line("second");
    ::alarm(0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zelvo-vpn: the log file cannot be used: " + c.reason), std::string::npos) << err;
    // Looks again from one past the first hit: two entries were logged, but the refusal may be
    // reported just once.
    EXPECT_EQ(err.find("cannot be used", err.find("cannot be used") + 1), std::string::npos) << err;
    // Both entries must close the output in order, after the line with the refusal.
    EXPECT_TRUE(std::regex_search(err, std::regex(R"(\n\[\d+\] first\n\[\d+\] second\n$)"))) << err;
    // Holds for the case with another user's log file, whose content must be untouched.
    if (fs::is_regular_file(log)) {
      EXPECT_EQ(read(log), "theirs\n");
    }
    EXPECT_FALSE(fs::exists(folder / "launcher.log") && fs::is_regular_file(folder / "launcher.log") &&
                 read(folder / "launcher.log").find("first") != std::string::npos);
  }
  start_log();  // the fixture's own sink again
}

}  // namespace
