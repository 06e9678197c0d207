// The test builds' --host-call option: which call it names, and how each outcome ends the program.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/test_host_call.h"
#include "hosting/command_arguments.h"
#include "tests/unit/fake_shell.h"

namespace zelvo::host {
namespace {

enum class Behaviour { Answer, Fail, NotMine, Throw, NeverAnswer };

class ScriptedCommands : public hosting::HostCommandDispatcher {
 public:
  explicit ScriptedCommands(Behaviour behaviour) : behaviour_(behaviour) {}
  std::vector<std::pair<std::string, nlohmann::json>> calls;
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override {
    calls.emplace_back(name, args);
    switch (behaviour_) {
      case Behaviour::Answer:
        reply(hosting::CommandResult(nlohmann::json{{"ok", true}}));
        return true;
      case Behaviour::Fail:
        reply(failure("the release is refused"));
        return true;
      case Behaviour::NotMine:
        return false;
      case Behaviour::Throw:
        throw hosting::InvalidArguments("invalid args `url` for command `x`");
      case Behaviour::NeverAnswer:
        return true;
    }
    return true;
  }

 private:
  Behaviour behaviour_;
};

TEST(TestHostCall, EachOutcomeEndsTheProgramWithItsCodeAndSaysWhy) {
  struct Case {
    const char* what;
    Behaviour behaviour;
    std::string args;
    std::vector<int> exits;
    std::string said;
  };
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
       Behaviour::Throw,
       "{}",
       {2},
       "host call some_command not taken: invalid args `url` for command `x`\n"},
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
    ScriptedCommands commands(c.behaviour);
    testing::FakeEventLoop loop;
    ::testing::internal::CaptureStderr();
    run_test_host_call({"some_command", c.args}, commands, loop);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(loop.exit_requests, c.exits);
    if (c.args == R"({"url":"https://x"})") {
      ASSERT_EQ(commands.calls.size(), 1u);
      EXPECT_EQ(commands.calls[0].first, "some_command");
      EXPECT_EQ(commands.calls[0].second, nlohmann::json({{"url", "https://x"}}));
    }
  }
}

TEST(TestHostCall, IsNamedByTheOptionAndItsTwoWords) {
  const auto requested = [](std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return test_host_call_requested(static_cast<int>(words.size()), argv.data());
  };
  const auto call = requested({"zelvo-vpn", "--no-web-view", "--host-call", "download_and_run_update", "{\"url\":1}"});
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, "download_and_run_update");
  EXPECT_EQ(call->args_json, "{\"url\":1}");
  EXPECT_FALSE(requested({"zelvo-vpn"}).has_value());
  EXPECT_FALSE(requested({"zelvo-vpn", "--host-call", "get_autostart"}).has_value());  // no arguments: no call
}

}  // namespace
}  // namespace zelvo::host
