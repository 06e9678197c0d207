// The instance guard across two real processes: the second launch (this test program started again
// from a Cyrillic folder with Cyrillic arguments) hands its folder and arguments to the first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/instance_message.h"
#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_single_instance.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_update_system.h"
#include "support.h"

namespace zelvo::win32 {
namespace {

// Plays the first instance in this process and starts the same program again as the second, whose
// exit code tells its role: 10 handed over, 11 runs anyway, 12 is itself the first. The process id
// in each identifier keeps test runs apart, as the mutex (-sim), window class (-sic) and window
// title (-siw) are named from it. Some tests hold a real guard; others make those names by hand to
// act as a first instance that is half started, hung or another program. While the second launch
// runs, this thread has to pump messages, or a hand-over could not reach a window it owns.
std::string unique_identifier(const char* what) {
  return std::string("zelvo.test.") + what + "." + std::to_string(GetCurrentProcessId());
}

// Starts this program as the second launch and pumps this thread's messages (the hand-over arrives
// through them) until it ends; its exit code.
DWORD run_second_launch(const std::string& identifier, const std::wstring& folder,
                        const std::vector<std::wstring>& extra_arguments) {
  const auto program = program_file_path();
  // The child sees its program path at index 0, the flag at 1 and the identifier at 2, where
  // run_guard_child reads it; the extra arguments start at 3.
  std::vector<std::wstring> arguments{L"--guard-child", to_wide(identifier)};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  // Kept non-const because CreateProcessW may write into the command line buffer it is given.
  std::wstring command_line = process_command_line(*program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    ADD_FAILURE() << "the second launch did not start: " << system_error_text(GetLastError());
    // 98 and 99 lie outside the child's own codes, 10 to 13, so neither can pass for a role.
    return 99;
  }
  CloseHandle(process.hThread);
  const DWORD deadline = GetTickCount() + 30000;
  // Wakes when the child ends, when a message arrives, or after 200 ms so that the deadline is
  // checked even if nothing comes. PeekMessageW also delivers messages sent from other threads, so
  // the inner loop matters even when it takes nothing off the queue.
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 200, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (GetTickCount() > deadline) {
      TerminateProcess(process.hProcess, 98);
      ADD_FAILURE() << "the second launch did not end";
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

TEST(NamedMutexInstanceGuard, TheSecondLaunchHandsItsFolderAndArgumentsToTheFirst) {
  const std::string identifier = unique_identifier("handover");
  testing::TempFolder folder(L"Папка запуска");
  std::optional<std::string> received;
  // Declared after the string its callback writes to, so the guard is destroyed first and the
  // reference stays valid.
  NamedMutexInstanceGuard first(identifier);
  ASSERT_EQ(first.acquire("unused", [&received](std::string payload) { received = std::move(payload); }),
            shell::SingleInstanceGuard::Role::First);
  // The window the second launch looks for, by class and title.
  EXPECT_TRUE(FindWindowW(to_wide(identifier + "-sic").c_str(), to_wide(identifier + "-siw").c_str()));

  const DWORD code = run_second_launch(identifier, folder.path(), {L"аргумент с пробелом", L"--ключ=значение"});
  EXPECT_EQ(code, 10u) << "10 is a hand-over";
  ASSERT_TRUE(received);
  const auto message = host::decode_instance_payload(*received);
  EXPECT_EQ(message.cwd, to_utf8(folder.path()));
  // Five are the program path, the flag, the identifier and the two extra arguments.
  ASSERT_EQ(message.args.size(), 5u);
  EXPECT_EQ(message.args[1], "--guard-child");
  EXPECT_EQ(message.args[3], "аргумент с пробелом");
  EXPECT_EQ(message.args[4], "--ключ=значение");
}

TEST(NamedMutexInstanceGuard, AMutexWithoutItsWindowLetsTheSecondLaunchRunBesideIt) {
  const std::string identifier = unique_identifier("starting");
  testing::TempFolder folder(L"beside");
  // The first instance is between creating the mutex and its window.
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, to_wide(identifier + "-sim").c_str());
  ASSERT_TRUE(mutex);
  // The mutex says an instance exists, but there is no window to hand anything to, so the child
  // must start by itself instead of giving up.
  EXPECT_EQ(run_second_launch(identifier, folder.path(), {}), 11u) << "11 is run anyway";
  CloseHandle(mutex);
}

TEST(NamedMutexInstanceGuard, TheNameIsFreeAgainWhenTheFirstInstanceEnds) {
  const std::string identifier = unique_identifier("released");
  testing::TempFolder folder(L"again");
  {
    // This process lives on after the block, so it is the guard's destructor, not the end of the
    // process, that has to free the names.
    NamedMutexInstanceGuard first(identifier);
    ASSERT_EQ(first.acquire("", [](std::string) {}), shell::SingleInstanceGuard::Role::First);
  }
  EXPECT_EQ(run_second_launch(identifier, folder.path(), {}), 12u) << "12 is a first instance";
}

TEST(NamedMutexInstanceGuard, AHungFirstInstanceDoesNotHangTheSecondLaunch) {
  const std::string identifier = unique_identifier("hung");
  testing::TempFolder folder(L"hung");
  // This program holds the names, but the thread that owns the window never reads its messages.
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, to_wide(identifier + "-sim").c_str());
  ASSERT_TRUE(mutex);
  const std::wstring class_name = to_wide(identifier + "-sic"), title = to_wide(identifier + "-siw");
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  ASSERT_TRUE(RegisterClassW(&window_class));
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A lambda used as a thread function cannot capture, so what the thread needs goes through its
  // context pointer.
  struct Hung {
    const std::wstring *class_name, *title;
    HANDLE created, release;
  } hung{&class_name, &title, created, release};
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        auto* hung = static_cast<Hung*>(context);
        // A window belongs to the thread that creates it. Made on the test's own thread, it would
        // be served by the message loop in run_second_launch and would not be hung.
        const HWND window = CreateWindowExW(0, hung->class_name->c_str(), hung->title->c_str(), WS_POPUP, 0, 0, 0, 0,
                                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetEvent(hung->created);
        WaitForSingleObject(hung->release, INFINITE);  // hung: no message is read
        DestroyWindow(window);
        return 0;
      },
      &hung, 0, nullptr);
  // Without this wait the child could find the mutex before the window exists and return 11 for
  // the reason the earlier test covers.
  ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);

  const ULONGLONG started = GetTickCount64();
  EXPECT_EQ(run_second_launch(identifier, folder.path(), {}), 11u) << "11 is run anyway";
  // The limit is below the 30 s after which run_second_launch ends the child, so a launch that
  // finishes by itself but too slowly fails too.
  EXPECT_LT(GetTickCount64() - started, 20000u);

  SetEvent(release);
  // The window must be gone before its class can be unregistered, and only the thread that owns it
  // can destroy it.
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(created);
  CloseHandle(release);
  CloseHandle(mutex);
  UnregisterClassW(class_name.c_str(), GetModuleHandleW(nullptr));
}

TEST(NamedMutexInstanceGuard, AnotherProgramHoldingTheNamesIsNotToldTheCommandLine) {
  const std::string identifier = unique_identifier("posing");
  testing::TempFolder folder(L"posing");
  const std::wstring received = folder.path() + L"\\received.bin";
  const auto program = program_file_path();
  ASSERT_TRUE(program);
  // The probe is expected beside this program. The + 1 keeps the separator: C:\\t\\tests.exe gives
  // C:\\t\\program_probe.exe.
  const std::wstring probe = program->substr(0, program->find_last_of(L"\\/") + 1) + L"program_probe.exe";
  // The probe ends by itself after 60 s, so a failed assertion below does not leave it holding the
  // names for good.
  std::wstring command_line = process_command_line(probe, {L"pose-as-first", to_wide(identifier), received, L"60"});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(probe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << system_error_text(GetLastError());
  CloseHandle(process.hThread);
  const std::wstring class_name = to_wide(identifier + "-sic"), title = to_wide(identifier + "-siw");
  // At most 300 waits of 100 ms, about 30 s, which is within the time the probe holds the window.
  for (int i = 0; i < 300 && !FindWindowW(class_name.c_str(), title.c_str()); ++i) Sleep(100);
  ASSERT_TRUE(FindWindowW(class_name.c_str(), title.c_str()));

  EXPECT_EQ(run_second_launch(identifier, folder.path(), {L"секрет"}), 11u) << "11 is run anyway";
  // The probe creates this file only when a WM_COPYDATA reaches it, so any content here was sent
  // by the second launch.
  EXPECT_EQ(testing::read_file(received), "") << "the other program got the command line";

  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hProcess);
}

TEST(NamedMutexInstanceGuard, TheGuardWindowIgnoresCloseRequests) {
  const std::string identifier = unique_identifier("close");
  testing::TempFolder folder(L"close");
  std::optional<std::string> received;
  NamedMutexInstanceGuard first(identifier);
  ASSERT_EQ(first.acquire("", [&received](std::string payload) { received = std::move(payload); }),
            shell::SingleInstanceGuard::Role::First);
  const HWND window = FindWindowW(to_wide(identifier + "-sic").c_str(), to_wide(identifier + "-siw").c_str());
  ASSERT_TRUE(window);
  // Asked from another thread, as another program would.
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* target) -> DWORD {
        PostMessageW(static_cast<HWND>(target), WM_CLOSE, 0, 0);
        return 0;
      },
      window, 0, nullptr);
  // Once the thread has ended, the WM_CLOSE is already in this thread's queue, so the loop below
  // is sure to dispatch it before the window is checked.
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_TRUE(IsWindow(window));
  // And the hand-over still works.
  EXPECT_EQ(run_second_launch(identifier, folder.path(), {}), 10u) << "10 is a hand-over";
  EXPECT_TRUE(received);
}

}  // namespace
}  // namespace zelvo::win32
