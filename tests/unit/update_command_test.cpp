#include "host/update/update_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "host/launcher_log.h"
#include "shell/posix/posix_log_sink.h"
#include "shell/posix/posix_process_environment.h"
#include "shell/posix/posix_update_system.h"
#include "update_test_support.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::UpdateCommand;

// Roomy enough for a loaded machine; where the wait for a head is the subject, it is short.
constexpr host::update::DownloadLimits kTestLimits{.head_timeout = 10s, .body_read_timeout = 10s};
constexpr host::update::DownloadLimits kShortHeadLimits{.head_timeout = 2s, .body_read_timeout = 10s};

// A signed file that is no program: the command gets through to the start, which then fails.
constexpr std::string_view kNotAProgram = "this installer is text, not a program\n";
constexpr std::string_view kSpawnFailure = "installer spawn failed: Exec format error";

// Records how it was started into the file named by ZELVO_TEST_INSTALLER_RECORD, whole or not at all.
constexpr std::string_view kRecordingInstaller =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; pwd -P; } > \"$ZELVO_TEST_INSTALLER_RECORD.part\" &&\n"
    "  mv \"$ZELVO_TEST_INSTALLER_RECORD.part\" \"$ZELVO_TEST_INSTALLER_RECORD\"\n";

class UpdateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) environment_.unset(name);
    environment_.set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.set("XDG_DATA_HOME", data_.path().string());
    shell::posix::PosixProcessEnvironment process;
    host::start_log(log_sink_, host::log_file_path(process));
  }

  // A URL that serves `content` once the test has written it.
  std::string served(std::string_view content) {
    const auto path = served_.path() / "installer.bin";
    write_file(path, content);
    return server_.url("/file?path=" + url_encoded(path.string()));
  }

  // Starts the command and runs the loop until it answers; returns the error text.
  std::string failure_of(const std::string& url, const std::optional<std::string>& signature) {
    TaskQueueLoop loop;
    UpdateCommand command(loop, system_, kTestLimits);
    std::optional<std::string> failure;
    std::thread::id answered_on;
    command.start(url, signature, [&](std::string error) {
      failure = std::move(error);
      answered_on = std::this_thread::get_id();
    });
    loop.run_until([&] { return failure.has_value(); });
    EXPECT_EQ(answered_on, std::this_thread::get_id());
    return failure.value_or("(no answer)");
  }

  fs::path installer_path() const { return runtime_.path() / "diverive-update-setup.exe"; }

  shell::posix::PosixLogSink log_sink_;
  shell::posix::PosixUpdateSystem system_;
  UpdateTestServer& server_ = UpdateTestServer::shared();
  ScopedEnvironment environment_;
  TestFolder runtime_{"runtime"}, data_{"data"}, served_{"served"};
};

TEST_F(UpdateCommandTest, SignedInstallerIsStartedWithTheSilentSwitchAndTheProcessExitsZero) {
  const fs::path record = data_.path() / "installer-record.txt";
  environment_.set("ZELVO_TEST_INSTALLER_RECORD", record.string());
  const std::string url = served(kRecordingInstaller);
  const std::string signature = sign_with_test_key(kRecordingInstaller);

  EXPECT_EXIT(
      {
        TaskQueueLoop loop;
        UpdateCommand command(loop, system_, kTestLimits);
        command.start(url, signature, [](std::string error) {
          std::fprintf(stderr, "update failed: %s\n", error.c_str());
          std::_Exit(2);
        });
        loop.run_until([] { return false; });
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");

  // The installer was not waited for: give it time to write its record.
  for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(read_file(record),
            installer_path().string() + "\n1\n/S\n" + fs::canonical(fs::current_path()).string() + "\n");

  const std::string log = read_file(data_.path() / "Zelvo VPN" / "launcher.log");
  const std::regex entry(R"(\[\d+\] ([^\n]*)\n)");
  std::vector<std::string> messages;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
    messages.push_back((*it)[1]);
  }
  // The address is logged without its query, which may carry tokens.
  EXPECT_EQ(messages, (std::vector<std::string>{"update download start: " + url.substr(0, url.find('?')) + "…",
                                                "update downloaded to " + installer_path().string(),
                                                "installer started; exiting app"}));
}

// The log names the host the downloader contacts, as the downloader reads the address, in one
// bounded line.
TEST_F(UpdateCommandTest, TheLogNamesTheHostContactedInABoundedLine) {
  const std::string long_path(4096, 'a');
  const struct {
    std::string url, logged;
  } cases[] = {
      {"https://%31%32%37.0.0.1:1/setup.exe", "https://127.0.0.1:1/setup.exe"},
      {"https:///127.0.0.1:1/setup.exe?token=x", "https://127.0.0.1:1/setup.exe…"},
      {"https://127.0.0.1:1/" + long_path, "https://127.0.0.1:1/" + std::string(300 - 20, 'a') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    fs::remove(data_.path() / "Zelvo VPN" / "launcher.log");
    (void)failure_of(c.url, std::nullopt);
    const std::string log = read_file(data_.path() / "Zelvo VPN" / "launcher.log");
    EXPECT_TRUE(log.find("] update download start: " + c.logged + "\n") != std::string::npos) << log;
  }
}

TEST_F(UpdateCommandTest, StartReturnsAtOnceAndTheFailureComesThroughTheLoop) {
  TaskQueueLoop loop;
  UpdateCommand command(loop, system_, kShortHeadLimits);
  std::optional<std::string> failure;
  command.start(server_.url("/no-head"), sign_with_test_key("x"), [&](std::string error) { failure = error; });
  // The server never answers, so a command that waited for the transfer could not have returned yet.
  EXPECT_FALSE(loop.has_pending_tasks());
  bool other_work_ran = false;
  loop.post([&] { other_work_ran = true; });
  loop.run_until([&] { return failure.has_value(); });
  EXPECT_TRUE(other_work_ran);
  EXPECT_EQ(failure, "download request failed: no response head within 2 s");
}

TEST_F(UpdateCommandTest, SecondStartWhileOneRunsIsRefusedWithoutWaiting) {
  TaskQueueLoop loop;
  UpdateCommand command(loop, system_, kShortHeadLimits);
  std::vector<std::string> failures;
  const auto record = [&](std::string error) { failures.push_back(error); };
  command.start(server_.url("/no-head"), sign_with_test_key("x"), record);
  command.start(server_.url("/no-head"), sign_with_test_key("x"), record);
  loop.run_until([&] { return failures.size() == 2; });
  EXPECT_EQ(failures, (std::vector<std::string>{"http client: another update download is still running",
                                                "download request failed: no response head within 2 s"}));
}

TEST_F(UpdateCommandTest, InstallerRunsOnlyWithAGivenWellFormedMatchingSignature) {
  const std::string content(kRecordingInstaller);
  struct Case { std::string name; std::optional<std::string> signature; std::string reason; };
  const Case cases[] = {
      {"missing", std::nullopt, "no signature was given"},
      {"empty", "", "no signature was given"},
      {"not Base64", "not base64 at all!", "the signature is not Base64 of 64 bytes"},
      {"too short", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "the signature is not Base64 of 64 bytes"},
      {"of other bytes", sign_with_test_key(content + "tampered"), "the signature does not match the installer"},
  };
  const std::string url = served(content);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(url, c.signature), "installer signature check failed: " + c.reason);
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
}

TEST_F(UpdateCommandTest, InstallerFileReplacesWhateverWasAtItsPathWithoutFollowingLinks) {
  const fs::path outside = served_.path() / "outside.txt";
  struct Case { std::string name; std::function<void()> plant; };
  const Case cases[] = {
      {"nothing", [] {}},
      {"an old installer", [&] {
         write_file(installer_path(), "an old installer that is longer than the new one ..................");
         fs::permissions(installer_path(), fs::perms(0644));
       }},
      {"a link to another file", [&] { fs::create_symlink(outside, installer_path()); }},
      {"a dangling link", [&] { fs::create_symlink(served_.path() / "missing", installer_path()); }},
  };
  const std::string url = served(kNotAProgram);
  const std::string signature = sign_with_test_key(kNotAProgram);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(installer_path());
    write_file(outside, "someone else's file");
    c.plant();
    EXPECT_EQ(failure_of(url, signature), kSpawnFailure);
    // The installer that could not be started is gone as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
    EXPECT_EQ(read_file(outside), "someone else's file");
    EXPECT_FALSE(fs::exists(served_.path() / "missing"));
  }
}

// Until its signature matched the file is only this user's to read and write, and no failure
// leaves it behind: a stalled body, a body over the cap (a refused signature: see above).
TEST_F(UpdateCommandTest, UnverifiedBytesAreNeverExecutableAndEveryFailureRemovesThem) {
  {
    TaskQueueLoop loop;
    UpdateCommand command(loop, system_, {.head_timeout = 10s, .body_read_timeout = 2s});
    std::optional<std::string> failure;
    command.start(server_.url("/stall"), sign_with_test_key("x"), [&](std::string error) { failure = error; });
    struct stat status {};
    for (int i = 0; i < 100 && ::lstat(installer_path().c_str(), &status) != 0; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(::lstat(installer_path().c_str(), &status), 0) << "the stalled body's file never appeared";
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    loop.run_until([&] { return failure.has_value(); });
    EXPECT_EQ(failure, "temp write: no body data for 2 s");
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
  {
    TaskQueueLoop loop;
    UpdateCommand command(loop, system_, {.head_timeout = 10s, .body_read_timeout = 10s, .max_bytes = 50});
    std::optional<std::string> failure;
    command.start(server_.url("/slow?pieces=20&every_ms=10"), sign_with_test_key("x"),
                  [&](std::string error) { failure = error; });
    loop.run_until([&] { return failure.has_value(); });
    EXPECT_EQ(failure, "temp write: the installer is larger than the limit of 50 bytes");
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
}

TEST_F(UpdateCommandTest, InstallerFileThatCannotBeMadeFailsWithTempCreate) {
  struct Case { std::string name; std::function<void()> prepare; std::string error; };
  const Case cases[] = {
      {"a folder at the installer's path", [&] { fs::create_directory(installer_path()); },
       "temp create: Is a directory"},
      {"a temporary folder open to others", [&] { fs::permissions(runtime_.path(), fs::perms(0755)); },
       "temp create: " + runtime_.path().string() + " has mode 0755, not 0700"},
  };
  const std::string content(kRecordingInstaller);
  const std::string url = served(content);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_EQ(failure_of(url, sign_with_test_key(content)), c.error);
    fs::remove_all(installer_path());
    fs::permissions(runtime_.path(), fs::perms(0700));
  }
}

TEST_F(UpdateCommandTest, RefusedDownloadLeavesNoInstallerFile) {
  UntouchedListener plain;
  struct Case { std::string url; std::string error_prefix; };
  const Case cases[] = {
      {server_.url("/status/404"), "download HTTP 404 Not Found"},
      {"http://127.0.0.1:" + std::to_string(plain.port()) + "/setup.exe", "download request failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string error = failure_of(c.url, sign_with_test_key("x"));
    EXPECT_TRUE(error.starts_with(c.error_prefix)) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
  EXPECT_FALSE(plain.was_connected());
}

}  // namespace
}  // namespace zelvo::testing
