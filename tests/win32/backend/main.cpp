// The backend suites' entry. Started with "--guard-child IDENTIFIER ARGS..." it is instead the second
// launch of the instance guard test: it hands its folder and arguments over and exits with its role.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/instance_message.h"
#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_single_instance.h"
#include "shell/win32/win32_text.h"

namespace {

int run_guard_child(int argc, wchar_t** argv) {
  using zelvo::win32::to_utf8;
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(to_utf8(argv[i]));
  std::vector<char*> pointers;
  for (auto& argument : arguments) pointers.push_back(argument.data());
  zelvo::win32::Win32ProcessEnvironment environment;
  const auto message = zelvo::host::current_instance_message(environment.working_folder(), argc, pointers.data());
  zelvo::win32::NamedMutexInstanceGuard guard(arguments[2]);
  switch (guard.acquire(zelvo::host::encode_instance_payload(message), [](std::string) {})) {
    case zelvo::shell::SingleInstanceGuard::Role::HandedOver:
      return 10;
    case zelvo::shell::SingleInstanceGuard::Role::RunAnyway:
      return 11;
    case zelvo::shell::SingleInstanceGuard::Role::First:
      return 12;
  }
  return 13;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"--guard-child") return run_guard_child(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
