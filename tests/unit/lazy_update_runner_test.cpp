// The self-update made on first use, and the module it comes from on Linux.
#include "host/lazy_update_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/linux/loadable_module.h"
#include "shell/linux/updater_module.h"

namespace zelvo::testing {
namespace {

class RecordingRunner : public host::UpdateRunner {
 public:
  explicit RecordingRunner(std::vector<std::string>& started) : started_(started) {}
  void start(std::string url, host::update::ReleaseClaim, std::function<void(Result<void>)>) override {
    started_.push_back(url);
  }
  host::UpdateProgress progress() const override { return {host::UpdateProgress::Phase::Downloading, 1, 2, true, ""}; }

 private:
  std::vector<std::string>& started_;
};

TEST(LazyUpdateRunnerTest, LoadsOnTheFirstUpdateOnlyAndHandsEveryCallOn) {
  int loads = 0;
  std::vector<std::string> started;
  host::LazyUpdateRunner runner([&]() -> Result<std::unique_ptr<host::UpdateRunner>> {
    ++loads;
    return std::unique_ptr<host::UpdateRunner>(std::make_unique<RecordingRunner>(started));
  });
  EXPECT_EQ(loads, 0);
  auto no_answer = [](Result<void>) { ADD_FAILURE() << "answered"; };
  EXPECT_EQ(runner.progress().phase, host::UpdateProgress::Phase::Idle);
  runner.start("https://a/1", {}, no_answer);
  runner.start("https://a/2", {}, no_answer);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(runner.progress().received, 1u);
  EXPECT_EQ(started, (std::vector<std::string>{"https://a/1", "https://a/2"}));
}

TEST(LazyUpdateRunnerTest, AFailedLoadAnswersTheCallAndIsTriedAgain) {
  int loads = 0;
  std::vector<std::string> started;
  host::LazyUpdateRunner runner([&]() -> Result<std::unique_ptr<host::UpdateRunner>> {
    if (++loads == 1) return failure("zelvo-vpn-updater.so not found");
    return std::unique_ptr<host::UpdateRunner>(std::make_unique<RecordingRunner>(started));
  });
  std::vector<std::string> errors;
  const auto record = [&](Result<void> done) { errors.push_back(done ? "success" : done.error()); };
  runner.start("https://a/1", {}, record);
  EXPECT_EQ(errors, (std::vector<std::string>{"download request failed: zelvo-vpn-updater.so not found"}));
  runner.start("https://a/2", {}, record);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(started, (std::vector<std::string>{"https://a/2"}));
}

TEST(LoadableModuleTest, ModulesAreLookedForBesideTheProgramThenInItsLibraryFolder) {
  struct Case {
    const char* program;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"/work/build/zelvo-vpn", {"/work/build/m.so"}},
      {"/usr/bin/zelvo-vpn", {"/usr/bin/m.so", "/usr/lib/zelvo-vpn/m.so"}},
      {"/usr/local/bin/zelvo-vpn", {"/usr/local/bin/m.so", "/usr/local/lib/zelvo-vpn/m.so"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::posix::program_module_paths(c.program, "m.so"), c.paths) << c.program;
}

TEST(LoadableModuleTest, TheBuiltUpdaterModuleGivesItsFactoryAndOtherFilesAreRefused) {
  namespace posix = shell::posix;
  const std::string module = std::string(ZELVO_BINARY_DIR) + "/" + posix::kUpdaterModuleFileName;
  const Result<void*> factory = posix::load_module_symbol({"/nonexistent/x.so", module}, posix::kUpdaterFactorySymbol);
  ASSERT_TRUE(factory) << factory.error();
  EXPECT_NE(*factory, nullptr);

  const Result<void*> missing = posix::load_module_symbol({"/nonexistent/zelvo-vpn-updater.so"}, "f");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "zelvo-vpn-updater.so not found");

  const Result<void*> no_symbol = posix::load_module_symbol({module}, "no_such_factory");
  ASSERT_FALSE(no_symbol);
  EXPECT_EQ(no_symbol.error(), module + " has no no_such_factory");

  // A file that is no module: the loader's own reason.
  const Result<void*> not_a_module =
      posix::load_module_symbol({std::string(ZELVO_BINARY_DIR) + "/page/index.html"}, "f");
  ASSERT_FALSE(not_a_module);
  EXPECT_NE(not_a_module.error().find("index.html"), std::string::npos) << not_a_module.error();
}

}  // namespace
}  // namespace zelvo::testing
