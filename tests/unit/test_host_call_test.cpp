// The test builds' --host-call option: which call it names, and how each outcome ends the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/test_host_call.h"
#include "tests/unit/fake_shell.h"

namespace zelvo::host {
namespace {

// NotMine leaves the table empty, while NeverAnswer lets the handler run but drops its reply.
enum class Behaviour { Answer, Fail, NotMine, NeverAnswer };

// A table whose one command, "some_command" {url?}, behaves as told (or is missing), recording its calls.
struct ScriptedCommands {
  // The handler keeps this, so the object must stay where it was built: a moved or copied table
  // would still record into the first object's urls.
  explicit ScriptedCommands(Behaviour behaviour)
      : table(behaviour == Behaviour::NotMine
                  ? std::vector<hosting::CommandRow>{}
                  : std::vector<hosting::CommandRow>{
                        {"some_command",
                         {{"url", hosting::ArgumentType::text}},
                         [this, behaviour](const hosting::CommandCall& call, hosting::CommandReply reply) {
                           // Recorded before the behaviour is looked at, so an empty list proves
                           // that the handler was never entered.
                           urls.push_back(call.optional_text("url"));
                           if (behaviour == Behaviour::Answer)
                             reply(hosting::CommandResult(nlohmann::json{{"ok", true}}));
                           else if (behaviour == Behaviour::Fail)
                             reply(failure("the release is refused"));
                         }}}) {}
  std::vector<std::optional<std::string>> urls;
  hosting::CommandTable table;
};

TEST(TestHostCall, EachOutcomeEndsTheProgramWithItsCodeAndSaysWhy) {
  struct Case {
    const char* what;
    Behaviour behaviour;
    std::string args;
    // A list, so that no exit request and a repeated one both differ from the single code
    // expected.
    std::vector<int> exits;
    std::string said;
  };
  // The codes tell three outcomes apart: 0 for an answer, 3 for a command that ran and failed, 2
  // for a call that never reached its handler.
  const std::vector<Case> cases = {
      {"answered",
       Behaviour::Answer,
       R"({"url":"https://x"})",
       {0},
       "host call some_command answered: {\"ok\":true}\n"},
      {"failed", Behaviour::Fail, "{}", {3}, "host call some_command failed: the release is refused\n"},
      {"no such command",
       Behaviour::NotMine,
       "{}",
       {2},
       "host call some_command not taken: no host command has this name\n"},
      {"arguments refused",
       Behaviour::Answer,
       R"({"url":1})",
       {2},
       "host call some_command not taken: invalid args `url` for command `some_command`: invalid type: integer `1`, "
       "expected a string\n"},
      {"arguments not JSON",
       Behaviour::Answer,
       "{url:",
       {2},
       "host call some_command not taken: the arguments are not JSON\n"},
      // A command that ends the process itself never answers: nothing is said, nothing ends the loop.
      {"no answer", Behaviour::NeverAnswer, "{}", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New commands and a new loop for each case keep the recorded urls and exit requests from
    // adding up.
    ScriptedCommands commands(c.behaviour);
    testing::FakeEventLoop loop;
    ::testing::internal::CaptureStderr();
    run_test_host_call({"some_command", c.args}, commands.table, loop);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(loop.exit_requests, c.exits);
    // The one case with a valid url also checks that the argument arrives at the handler
    // unchanged.
    if (c.args == R"({"url":"https://x"})") {
      EXPECT_EQ(commands.urls, (std::vector<std::optional<std::string>>{"https://x"}));
    }
    if (c.exits == std::vector<int>{2}) {
      EXPECT_TRUE(commands.urls.empty()) << "a call not taken ran";
    }
  }
}

TEST(TestHostCall, IsNamedByTheOptionAndItsTwoWords) {
  // The words are taken by value because argv needs writable characters. They must outlive the
  // call, as argv only points into them; the closing null is not counted in the size passed.
  const auto requested = [](std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return test_host_call_requested(static_cast<int>(words.size()), argv.data());
  };
  // The option is found after another one, and the arguments stay raw text: a url of 1 has the
  // wrong type for a text argument, but that is not judged here.
  const auto call = requested({"zelvo-vpn", "--no-web-view", "--host-call", "download_and_run_update", "{\"url\":1}"});
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, "download_and_run_update");
  EXPECT_EQ(call->args_json, "{\"url\":1}");
  EXPECT_FALSE(requested({"zelvo-vpn"}).has_value());
  EXPECT_FALSE(requested({"zelvo-vpn", "--host-call", "get_autostart"}).has_value());  // no arguments: no call
}

}  // namespace
}  // namespace zelvo::host
