// The launcher log written through the Win32 sink: where it goes, its line ends and time stamps, and
// its sharing with other handles.
#include <gtest/gtest.h>
#include <windows.h>
// Need <windows.h> before them.
#include <knownfolders.h>
#include <shlobj.h>

#include <regex>

#include "host/launcher_log.h"
#include "shell/win32/win32_log_sink.h"
#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_text.h"
#include "support.h"

namespace zelvo::win32 {
namespace {

using testing::TempFolder;

// Writes log entries through the real Win32 sink into temporary folders and reads the files back.
// The fixture keeps LOCALAPPDATA as it was before each test and restores it afterwards, because
// tests change it for the whole process. The tests of the path set the variable first and then
// make a new Win32ProcessEnvironment to ask; the tests of sharing and failure give the sink a path
// directly.
class LauncherLogTest : public ::testing::Test {
 protected:
  // An empty saved_ stands for a variable that was unset or empty, and nullptr asks for it to be
  // unset again.
  void TearDown() override { testing::set_environment(L"LOCALAPPDATA", saved_.empty() ? nullptr : saved_.c_str()); }
  void SetUp() override {
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    // The call returns 0 for an unset or empty variable and the size it needs when the buffer is
    // too small; only a result in between is the length of a copied value.
    if (length > 0 && length < 32768) saved_.assign(value, length);
  }
  std::wstring saved_;
};

TEST_F(LauncherLogTest, TheLogIsUnderLocalAppDataInAFolderItCreates) {
  TempFolder folder(L"Данные приложений");
  // Neither Local nor Nested exists yet, so the sink has to create several levels, not just the
  // last folder.
  const std::wstring local = folder.path() + L"\\Local\\Nested";
  testing::set_environment(L"LOCALAPPDATA", local.c_str());
  Win32ProcessEnvironment environment;
  EXPECT_EQ(environment.local_app_data(), to_utf8(local));
  const std::string path = host::log_file_path(environment);
  EXPECT_EQ(path, to_utf8(local) + "\\Zelvo VPN\\launcher.log");

  Win32LogSink sink;
  host::start_log(sink, path);
  host::log_line("launcher starting");
  host::log_line("Zelvo VPN failed to start:\nreason\n\nLog: x");
  host::log_line("последняя строка");

  const std::string text = testing::read_file(to_wide(path));
  EXPECT_EQ(text.find('\r'), std::string::npos) << "line feeds only";
  // One time stamp per entry: the report's later lines carry none.
  const std::regex entries(
      "\\[(\\d+)\\] launcher starting\n"
      "\\[(\\d+)\\] Zelvo VPN failed to start:\nreason\n\nLog: x\n"
      "\\[(\\d+)\\] последняя строка\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, entries)) << text;
  const auto now = static_cast<long long>(time(nullptr));
  // Stamps are whole seconds since 1970. If now were 1000, 941 to 1000 would pass, which leaves
  // room for a slow run but not for another unit such as milliseconds.
  EXPECT_LE(std::stoll(match[1]), now);
  EXPECT_GT(std::stoll(match[1]), now - 60);
}

TEST_F(LauncherLogTest, WithoutAUsableLocalAppDataTheKnownFolderIsUsedNeverTheWorkingFolder) {
  PWSTR known_path = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known_path)));
  const std::string known = to_utf8(known_path);
  // The shell allocated the path for the caller, and to_utf8 has already made the copy that the
  // test compares with.
  CoTaskMemFree(known_path);
  // The size check protects the index below; the drive colon then confirms that the expected path
  // is not itself a bare relative name.
  ASSERT_GE(known.size(), 3u);
  ASSERT_EQ(known[1], ':');

  // The drive-relative case names a drive but no root: C:AppData is resolved against the current
  // folder of drive C, so it depends on the working folder just as a plain relative path does.
  const struct {
    const char* name;
    const wchar_t* value;  // nullptr: unset
  } cases[] = {
      {"unset", nullptr},       {"empty", L""}, {"relative", L"AppData\\Local"}, {"drive-relative", L"C:AppData"},
      {"current folder", L"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::set_environment(L"LOCALAPPDATA", c.value);
    Win32ProcessEnvironment environment;
    EXPECT_EQ(environment.local_app_data(), known);
    EXPECT_EQ(host::log_file_path(environment), known + "\\Zelvo VPN\\launcher.log");
  }
  // A UNC folder is absolute and kept.
  testing::set_environment(L"LOCALAPPDATA", L"\\\\server\\share\\Local");
  EXPECT_EQ(Win32ProcessEnvironment().local_app_data(), "\\\\server\\share\\Local");
}

TEST_F(LauncherLogTest, AppendsWhileOthersHoldTheFileOpenAndLetsThemDeleteIt) {
  TempFolder folder(L"log sharing");
  const std::wstring path = folder.path() + L"\\launcher.log";
  Win32LogSink sink;
  // The first append creates the file, which both CreateFileW calls below need because they use
  // OPEN_EXISTING.
  sink.append(to_utf8(path), "first\n");
  // Another reader-writer that also may delete: the sink's own open must share all three.
  const HANDLE other =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  sink.append(to_utf8(path), "second\n");
  EXPECT_EQ(testing::read_file(path), "first\nsecond\n");
  CloseHandle(other);

  // Writes land at the end even when another handle wrote in between.
  const HANDLE writer =
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // The 6 bytes leave out the NUL. They land at offset 13, after "first" and "second" with their
  // line feeds, so a sink that went by its own last position would overwrite them with "third".
  WriteFile(writer, "other\n", 6, &written, nullptr);
  sink.append(to_utf8(path), "third\n");
  CloseHandle(writer);
  EXPECT_EQ(testing::read_file(path), "first\nsecond\nother\nthird\n");
}

TEST_F(LauncherLogTest, AFolderThatCannotBeMadeLosesTheEntryQuietly) {
  TempFolder folder(L"blocked");
  const std::wstring blocker = folder.path() + L"\\Zelvo VPN";
  // A file already has the folder's name, so the folder cannot be created and the log path beneath
  // it cannot be opened.
  testing::write_file(blocker, "a file where the folder should be");
  Win32LogSink sink;
  sink.append(to_utf8(blocker + L"\\launcher.log"), "lost\n");
  // The entry must not end up in the blocking file either, and append has to return normally for
  // the test to get here.
  EXPECT_EQ(testing::read_file(blocker), "a file where the folder should be");
}

}  // namespace
}  // namespace zelvo::win32
