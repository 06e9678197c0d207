// The self-update's Windows side: the installer file in a fresh folder of the temporary folder, held
// from its check to its start, and the installer's start with "/S", observed through a recording
// stand-in installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_update_leftovers.h"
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

bool can_open(const std::wstring& path, DWORD access, DWORD share) {
  const HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TEST(Win32InstallerFile, IsCreatedInAFreshRandomFolderOfTheTemporaryFolder) {
  // A file of the installer's name straight in the temporary folder is someone else's business.
  const std::wstring planted = temp_folder() + L"diverive-update-setup.exe";
  testing::write_file(planted, "a file planted where the installer used to go");
  Win32UpdateSystem system;
  EXPECT_EQ(system.installer_file_name(), "diverive-update-setup.exe");
  EXPECT_TRUE(system.installer_replaces_program());
  auto first = system.create_installer_file(system.installer_file_name());
  auto second = system.create_installer_file(system.installer_file_name());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  const std::wstring path = to_wide((*first)->path());
  const std::wstring folder = folder_of(path);
  EXPECT_EQ(folder_of(folder) + L"\\", temp_folder());
  const std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
  EXPECT_EQ(name.size(), std::wstring(L"zelvo-update-").size() + 16) << to_utf8(name);
  EXPECT_EQ(name.rfind(L"zelvo-update-", 0), 0u) << to_utf8(name);
  EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", 13), std::wstring::npos) << to_utf8(name);
  EXPECT_EQ(path, folder + L"\\diverive-update-setup.exe");
  EXPECT_NE(folder_of(to_wide((*second)->path())), folder);
  // The folder holds the installer alone.
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int entries = 0;
  do {
    if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") ++entries;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(entries, 1);
  (*first)->remove();
  (*second)->remove();
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(testing::read_file(planted), "a file planted where the installer used to go");
  DeleteFileW(planted.c_str());
}

// From the write to the start nobody else can change, replace or delete the file: while it is written
// others may only read; once sealed our own handle reads only and still shares nothing but reading.
TEST(Win32InstallerFile, IsHeldFromWritingThroughTheCheckUntilItIsStarted) {
  Win32UpdateSystem system;
  auto file = system.create_installer_file("diverive-update-setup.exe");
  ASSERT_TRUE(file.ok()) << file.error();
  const std::wstring path = to_wide((*file)->path());
  ASSERT_TRUE((*file)->write(std::string_view("MZ new ")).ok());
  ASSERT_TRUE((*file)->write(std::string_view("installer")).ok());
  EXPECT_FALSE(can_open(path, GENERIC_WRITE, kShareAll));
  EXPECT_FALSE(can_open(path, DELETE, kShareAll));

  ASSERT_TRUE((*file)->seal().ok());
  EXPECT_TRUE(can_open(path, GENERIC_READ, kShareAll));
  EXPECT_FALSE(can_open(path, GENERIC_WRITE, kShareAll));
  EXPECT_FALSE(can_open(path, DELETE, kShareAll));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".moved").c_str()));
  EXPECT_FALSE(RemoveDirectoryW(folder_of(path).c_str()));
  const auto contents = (*file)->contents();
  ASSERT_TRUE(contents.ok()) << contents.error();
  EXPECT_EQ(std::string(contents->begin(), contents->end()), "MZ new installer");

  ASSERT_TRUE((*file)->close().ok());
  EXPECT_TRUE(can_open(path, GENERIC_WRITE, kShareAll));
  EXPECT_EQ(testing::read_file(path), "MZ new installer");
  (*file)->remove();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32InstallerFile, RemoveDeletesItAndItsFolder) {
  Win32UpdateSystem system;
  auto file = system.create_installer_file("zelvo-test-removed.exe");
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE((*file)->write(std::string_view("partial")).ok());
  const std::wstring path = to_wide((*file)->path());
  (*file)->remove();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(folder_of(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The installer starts from its sealed file while our read-only hold is still open.
TEST(Win32UpdateSystem, StartsTheSealedInstallerWhileItIsHeld) {
  const auto program = program_file_path();
  ASSERT_TRUE(program.ok());
  const std::string installer_bytes = testing::read_file(folder_of(*program) + L"\\recording_installer.exe");
  ASSERT_FALSE(installer_bytes.empty());
  TempFolder folder(L"Запись установщика");
  const std::wstring record = folder.path() + L"\\record.txt";
  testing::set_environment(L"ZELVO_INSTALLER_RECORD", record.c_str());

  Win32UpdateSystem system;
  auto file = system.create_installer_file(system.installer_file_name());
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE((*file)->write(installer_bytes).ok());
  ASSERT_TRUE((*file)->seal().ok());
  ASSERT_TRUE((*file)->contents().ok());
  // Silent, into this program's own folder ("/D=" last and unquoted, as the installer reads it).
  const auto arguments = system.installer_arguments();
  EXPECT_EQ(arguments, (std::vector<std::string>{"/S", "/D=" + to_utf8(folder_of(*program))}));
  const auto started = system.start_program((*file)->path(), arguments);
  ASSERT_TRUE(started.ok()) << started.error();
  // Still held while the installer runs.
  EXPECT_FALSE(can_open(to_wide((*file)->path()), GENERIC_WRITE, kShareAll));
  std::string recorded;
  for (int i = 0; i < 300 && recorded.find('\n', recorded.find('\n') + 1) == std::string::npos; ++i) {
    Sleep(100);
    recorded = testing::read_file(record);
  }
  EXPECT_EQ(recorded.substr(0, recorded.find('\n') + 1),
            "\"" + (*file)->path() + "\" /S /D=" + to_utf8(folder_of(*program)) + "\n");
  testing::set_environment(L"ZELVO_INSTALLER_RECORD", nullptr);
  Sleep(300);  // the stand-in has written its record and is ending
  (*file)->remove();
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
  // The installer's folder goes last and unquoted; elsewhere, or holding a quote, it is quoted as usual.
  EXPECT_EQ(process_command_line(L"C:\\s.exe", {L"/S", L"/D=C:\\Users\\Анна\\Zelvo VPN"}),
            L"\"C:\\s.exe\" /S /D=C:\\Users\\Анна\\Zelvo VPN");
  EXPECT_EQ(process_command_line(L"C:\\s.exe", {L"/D=C:\\a b", L"/S"}), L"\"C:\\s.exe\" \"/D=C:\\a b\" /S");
}

// What earlier updates left in the temporary folder goes at the next start: only folders of the
// exact name the launcher makes, its own, no link, holding only files not in use.
TEST(Win32UpdateLeftovers, OnlyTheLaunchersOwnFinishedUpdateFoldersGo) {
  TempFolder temp(L"temp");
  const std::wstring base = temp.path() + L"\\";
  const auto folder_with = [&](const std::wstring& name, const std::wstring& file) {
    CreateDirectoryW((base + name).c_str(), nullptr);
    if (!file.empty()) testing::write_file(base + name + L"\\" + file, "MZ an installer that ran");
    return base + name;
  };
  const std::wstring finished = folder_with(L"zelvo-update-00112233445566aa", L"diverive-update-setup.exe");
  const std::wstring empty = folder_with(L"zelvo-update-00112233445566bb", L"");
  std::vector<std::wstring> staying = {
      folder_with(L"zelvo-update-00112233445566a", L"diverive-update-setup.exe"),    // 15 digits
      folder_with(L"zelvo-update-00112233445566aab", L"diverive-update-setup.exe"),  // 17
      folder_with(L"zelvo-update-later", L"diverive-update-setup.exe"),
      folder_with(L"other-00112233445566aa", L"diverive-update-setup.exe"),
  };
  // A subfolder: nothing an update makes.
  const std::wstring nested = folder_with(L"zelvo-update-00112233445566cc", L"diverive-update-setup.exe");
  CreateDirectoryW((nested + L"\\sub").c_str(), nullptr);
  staying.push_back(nested);
  // An installer still running (held open, as a started program's file is).
  const std::wstring running = folder_with(L"zelvo-update-00112233445566dd", L"diverive-update-setup.exe");
  staying.push_back(running);
  const HANDLE held = CreateFileW((running + L"\\diverive-update-setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // A link of the name to a folder of someone else's files: never followed (Wine reports its own
  // directory links as plain folders, so the link itself may go; what it points at stays).
  const std::wstring target = folder_with(L"precious", L"keep.txt");
  const std::wstring link = base + L"zelvo-update-00112233445566ee";
  const bool linked = CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  const std::wstring kept = folder_with(L"zelvo-update-00112233445566ff", L"diverive-update-setup.exe");
  staying.push_back(kept);

  auto removed = remove_update_leftovers(base, [&](const std::wstring& folder) { return folder == kept; });
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::wstring>{finished, empty}));
  EXPECT_EQ(GetFileAttributesW(finished.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(empty.c_str()), INVALID_FILE_ATTRIBUTES);
  for (const auto& folder : staying)
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << to_utf8(folder);
  EXPECT_EQ(testing::read_file(target + L"\\keep.txt"), "MZ an installer that ran");
  EXPECT_EQ(testing::read_file(running + L"\\diverive-update-setup.exe"), "MZ an installer that ran");
  CloseHandle(held);
  EXPECT_NE(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
  if (linked) RemoveDirectoryW(link.c_str());
  if (!linked) std::printf("note: no directory link could be made here; the link case was not run\n");
}

// At a start, the update folders of the temporary folder go, but never the one this process is
// downloading into.
TEST(Win32UpdateLeftovers, TheSystemKeepsTheFolderOfItsOwnRunningUpdate) {
  const std::wstring leftover = temp_folder() + L"zelvo-update-0000000000000001";
  CreateDirectoryW(leftover.c_str(), nullptr);
  testing::write_file(leftover + L"\\diverive-update-setup.exe", "MZ an old installer");
  Win32UpdateSystem system;
  auto running = system.create_installer_file(system.installer_file_name());
  ASSERT_TRUE(running.ok()) << running.error();
  const auto removed = system.remove_leftover_update_folders();
  EXPECT_NE(std::find(removed.begin(), removed.end(), leftover), removed.end());
  EXPECT_EQ(GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(to_wide((*running)->path()).c_str()), INVALID_FILE_ATTRIBUTES);
  (*running)->remove();
}

}  // namespace
}  // namespace zelvo::win32
