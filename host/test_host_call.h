// Test builds only: one host command named on the command line, dispatched once the window is up as if
// the page had called it, for runs with no web view (the Windows program under Wine has no runtime):
//   --host-call NAME ARGS_JSON
// The answer goes to standard error as "host call NAME answered: <json>" or "host call NAME failed: <text>"
// and ends the program with exit code 0 or 3; a call the table cannot take (no such name, arguments
// refused) ends it with 2. A
// command that ends the process itself (the update's hand-over) ends it its own way.
#pragma once

#include <optional>
#include <string>

#include "hosting/command_table.h"
#include "shell/shell.h"

namespace zelvo::host {

struct TestHostCall {
  std::string name;
  std::string args_json;
};

// The call named by `argv`; always nothing in a release build.
std::optional<TestHostCall> test_host_call_requested(int argc, char** argv);

// Main thread. Runs `call`, as from the window "main", and ends the loop with its outcome once it is answered.
void run_test_host_call(const TestHostCall& call, const hosting::CommandTable& commands, shell::EventLoop& loop);

}  // namespace zelvo::host
