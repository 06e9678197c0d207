// The self-update's Windows side: the installer file in the temporary folder and the installer's
// start with "/S", observed through a recording stand-in installer.
#include <gtest/gtest.h>

#include <string>

#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_update_system.h"
#include "support.h"

namespace zelvo::win32 {
namespace {

using testing::TempFolder;

std::wstring temp_folder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, length);
}

std::wstring folder_of(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

TEST(Win32InstallerFile, IsCreatedInTheTemporaryFolderReplacingAnOldOne) {
  const std::wstring expected = temp_folder() + L"diverive-update-setup.exe";
  testing::write_file(expected, "an installer from an earlier update, longer than the new one");
  Win32UpdateSystem system;
  auto file = system.create_installer_file("diverive-update-setup.exe");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ((*file)->path(), to_utf8(expected));
  ASSERT_TRUE((*file)->write(std::string_view("MZ new ")).ok());
  ASSERT_TRUE((*file)->write(std::string_view("installer")).ok());
  // Nobody else may change it between the check and the start.
  const HANDLE writer = CreateFileW(expected.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  const auto contents = (*file)->contents();
  ASSERT_TRUE(contents.ok()) << contents.error();
  EXPECT_EQ(std::string(contents->begin(), contents->end()), "MZ new installer");
  ASSERT_TRUE((*file)->close().ok());
  EXPECT_EQ(testing::read_file(expected), "MZ new installer");
  DeleteFileW(expected.c_str());
}

TEST(Win32InstallerFile, RemoveDeletesIt) {
  Win32UpdateSystem system;
  auto file = system.create_installer_file("zelvo-test-removed.exe");
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE((*file)->write(std::string_view("partial")).ok());
  const std::wstring path = to_wide((*file)->path());
  (*file)->remove();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32InstallerFile, AFileHeldOpenWithoutSharingCannotBeReplaced) {
  const std::wstring path = temp_folder() + L"zelvo-test-held.exe";
  const HANDLE held = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Win32UpdateSystem system;
  const auto file = system.create_installer_file("zelvo-test-held.exe");
  EXPECT_FALSE(file.ok());
  if (!file.ok()) {
    EXPECT_FALSE(file.error().empty());
  }
  CloseHandle(held);
  DeleteFileW(path.c_str());
}

TEST(Win32UpdateSystem, StartsTheInstallerWithSilentSwitchInOurFolderWithoutWaiting) {
  TempFolder folder(L"Обновление VPN");
  const auto program = program_file_path();
  ASSERT_TRUE(program.ok());
  const std::wstring installer = folder.path() + L"\\diverive-update-setup.exe";
  ASSERT_TRUE(CopyFileW((folder_of(*program) + L"\\recording_installer.exe").c_str(), installer.c_str(), FALSE));
  const std::wstring record = folder.path() + L"\\record.txt";
  testing::set_environment(L"ZELVO_INSTALLER_RECORD", record.c_str());
  const std::wstring working = folder.path();
  ASSERT_TRUE(SetCurrentDirectoryW(working.c_str()));

  Win32UpdateSystem system;
  const auto started = system.start_program(to_utf8(installer), {"/S"});
  ASSERT_TRUE(started.ok()) << started.error();
  std::string recorded;
  for (int i = 0; i < 300 && recorded.find('\n', recorded.find('\n') + 1) == std::string::npos; ++i) {
    Sleep(100);
    recorded = testing::read_file(record);
  }
  EXPECT_EQ(recorded, "\"" + to_utf8(installer) + "\" /S\n" + to_utf8(working) + "\n");
  SetCurrentDirectoryW(temp_folder().c_str());
  testing::set_environment(L"ZELVO_INSTALLER_RECORD", nullptr);
}

TEST(Win32UpdateSystem, AMissingInstallerFailsWithTheSystemsReason) {
  Win32UpdateSystem system;
  const auto started = system.start_program("C:\\nowhere\\diverive-update-setup.exe", {"/S"});
  ASSERT_FALSE(started.ok());
  EXPECT_FALSE(started.error().empty());
}

TEST(ProcessCommandLine, QuotesWhatNeedsItTheWayTheRuntimeReadsItBack) {
  EXPECT_EQ(process_command_line(L"C:\\a b\\x.exe", {L"/S"}), L"\"C:\\a b\\x.exe\" /S");
  EXPECT_EQ(process_command_line(L"C:\\x.exe", {L"two words", L"", L"q\"uote", L"tail\\"}),
            L"\"C:\\x.exe\" \"two words\" \"\" \"q\\\"uote\" tail\\");
  EXPECT_EQ(process_command_line(L"C:\\x.exe", {L"end space\\"}), L"\"C:\\x.exe\" \"end space\\\\\"");
}

}  // namespace
}  // namespace zelvo::win32
