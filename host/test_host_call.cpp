/*
 * Runs one command named on the command line and turns its outcome into a line on standard error
 * and an exit code. The arguments are parsed before the name is looked up, and each path finishes
 * through the same closure.
 */
#include "host/test_host_call.h"

#include <cstdio>
#include <cstring>

#include "hosting/app_identity.h"

namespace zelvo::host {
namespace {

constexpr int kAnswered = 0;
constexpr int kNotTaken = 2;
constexpr int kFailed = 3;

}  // namespace

std::optional<TestHostCall> test_host_call_requested(int argc, char** argv) {
#ifdef ZELVO_TESTING
  // The bound leaves room for both values: with only "--host-call NAME", argc is 3 and 1 + 2 < 3
  // fails.
  for (int i = 1; i + 2 < argc; ++i)
    if (std::strcmp(argv[i], "--host-call") == 0) return TestHostCall{argv[i + 1], argv[i + 2]};
#else
  (void)argc;
  (void)argv;
#endif
  return std::nullopt;
}

void run_test_host_call(const TestHostCall& call, const hosting::CommandTable& commands, shell::EventLoop& loop) {
  const std::string name = call.name;
  // Holds its own copy of the name because the answer may come after this function has returned;
  // the loop is a reference and must still exist then.
  const auto end = [name, &loop](const char* outcome, const std::string& text, int code) {
    std::fprintf(stderr, "host call %s %s: %s\n", name.c_str(), outcome, text.c_str());
    std::fflush(stderr);
    loop.request_exit(code);
  };
  const nlohmann::json args = nlohmann::json::parse(call.args_json, nullptr, false);
  if (args.is_discarded()) return end("not taken", "the arguments are not JSON", kNotTaken);
  const hosting::CommandRow* row = commands.find(name);
  if (!row) return end("not taken", "no host command has this name", kNotTaken);
  hosting::CommandTable::run(*row, args, std::string(hosting::kMainWindowLabel), [end](hosting::CommandResult result) {
    if (result)
      end("answered", result->dump(), kAnswered);
    else if (result.kind() == ErrorKind::invalid_arguments)
      end("not taken", result.error(), kNotTaken);
    else
      end("failed", result.error(), kFailed);
  });
}

}  // namespace zelvo::host
