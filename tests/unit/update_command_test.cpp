/*
 * Drives the update command from the signed release claim to the handover, with a local test
 * server, real files in test folders and a task-queue loop. Most tests go through a fixture helper
 * that starts one update, runs the loop until the callback answers and returns the text; others
 * hold the command themselves to look at it during the transfer. Two systems share the same file
 * handling: one gives the package to the desktop and runs on, the other starts the installer and
 * ends the process. The claim is checked first, then the transfer, then size and digest, and a
 * refusal keeps the later stages from being reached.
 */
#include "host/update/update_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "host/launcher_log.h"
#include "hosting/app_identity.h"
#include "shell/linux/posix_log_sink.h"
#include "shell/linux/posix_process_environment.h"
#include "shell/linux/posix_update_system.h"
#include "shell/update_folder_name.h"
#include "update_test_support.h"
#include "zelvo_build_settings.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::UpdateCommand;

// Roomy enough for a loaded machine; where the wait for a head is the subject, it is short.
constexpr host::update::DownloadLimits kTestLimits{.head_timeout = 10s, .body_read_timeout = 10s};
// Tests that use this sit out the whole head timeout, so it is short. The 2 s also appears in
// their expected error texts, so both must change together.
constexpr host::update::DownloadLimits kShortHeadLimits{.head_timeout = 2s, .body_read_timeout = 10s};

// A signed file that is no program: the command gets through to the start, which then fails.
constexpr std::string_view kNotAProgram = "this installer is text, not a program\n";
// A file with neither a binary header nor a "#!" line makes exec fail with ENOEXEC, whose system
// text ends this message.
constexpr std::string_view kSpawnFailure = "installer spawn failed: Exec format error";

// Records how it was started into the file named by ZELVO_TEST_INSTALLER_RECORD, whole or not at all.
constexpr std::string_view kRecordingInstaller =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; pwd -P; } > \"$ZELVO_TEST_INSTALLER_RECORD.part\" &&\n"
    "  mv \"$ZELVO_TEST_INSTALLER_RECORD.part\" \"$ZELVO_TEST_INSTALLER_RECORD\"\n";

// Each test has its own folders, environment and opener record, while the server is shared.
// replacing_system_ holds a reference to system_, so it is declared after it and destroyed before
// it.
class UpdateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy setting inherited from the machine could send the requests for the local server
    // elsewhere.
    for (const char* name : kProxyVariables) environment_.unset(name);
    // Both folders must be set before the log path is worked out below, or the log would land
    // outside data_, where log_messages looks for it.
    environment_.set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.set("XDG_DATA_HOME", data_.path().string());
    shell::posix::PosixProcessEnvironment process;
    host::start_log(log_sink_, host::log_file_path(process));
  }

  // A URL that serves `content` once the test has written it.
  std::string served(std::string_view content) {
    const auto path = served_.path() / "installer.bin";
    write_file(path, content);
    // The file's path travels in the query, which gives the log tests a query that must be cut
    // off.
    return server_.url("/file?path=" + url_encoded(path.string()));
  }

  // Starts the command and runs the loop until it answers; returns the error text, or "success".
  // Every refusal, and nothing else, is of the refused kind.
  std::string answer_of(const std::string& url, const host::update::ReleaseClaim& claim,
                        shell::UpdateSystem* system = nullptr) {
    TaskQueueLoop loop;
    // Without a system of its own the call uses the Linux one, where success means that the
    // package was handed to the desktop and the process goes on.
    UpdateCommand command(loop, system ? *system : system_, &host::log_line, kTestLimits);
    std::optional<std::string> answer;
    std::thread::id answered_on;
    command.start(url, claim, [&](Result<void> done) {
      answer = done ? std::string("success") : done.error();
      answered_on = std::this_thread::get_id();
      // A refusal is told apart by its kind; its text says so for people.
      if (!done) {
        // Comparing the two truth values checks both directions: a refused kind without the prefix
        // fails, and so does the prefix on an error of another kind.
        EXPECT_EQ(done.kind() == ErrorKind::update_refused, done.error().starts_with("update refused: "));
      }
    });
    loop.run_until([&] { return answer.has_value(); });
    // The callback must run on the thread that runs the loop, not on one doing the transfer. A
    // default thread id equals no running thread's, so this also fails if no answer came.
    EXPECT_EQ(answered_on, std::this_thread::get_id());
    EXPECT_EQ(command.progress().phase, host::UpdateProgress::Phase::Idle);
    return answer.value_or("(no answer)");
  }
  // Only for updates that must fail: with the replacing system a successful start goes on to
  // exit_now, which would end the test process.
  std::string failure_of(const std::string& url, const host::update::ReleaseClaim& claim) {
    return answer_of(url, claim, &replacing_system_);
  }

  std::vector<std::string> log_messages() const {
    const std::string log = read_file(data_.path() / "Zelvo VPN" / "launcher.log");
    // Takes the text after a bracketed number and a space, up to the line's end, so the tests can
    // compare messages without the changing number.
    const std::regex entry(R"(\[\d+\] ([^\n]*)\n)");
    std::vector<std::string> messages;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
      messages.push_back((*it)[1]);
    }
    return messages;
  }

  // The update's own folder in the private folder (there is never more than one), or a path that
  // does not exist.
  fs::path update_folder() const {
    // The folder's name is not known beforehand, so it is found by its form; other entries in the
    // private folder are passed over.
    for (const auto& entry : fs::directory_iterator(runtime_.path())) {
      if (shell::is_update_folder_name(entry.path().filename().string())) return entry.path();
    }
    // Lets the checks for a missing file hold without a special case when an update stopped before
    // it made its folder.
    return runtime_.path() / "no-update-folder";
  }
  // This name is the one ReplacingSystem gives; the package name below is the one the Linux system
  // uses.
  fs::path installer_path() const { return update_folder() / "diverive-update-setup.exe"; }
  fs::path package_path() const { return update_folder() / "zelvo-vpn-update.deb"; }

  // The Linux system, with the desktop's opener recorded.
  std::vector<std::string> opened_;
  // Read at each opening, so a test can set it between two updates. It stays in force until
  // changed, and the kind beside it decides whether the package is kept.
  std::optional<std::string> open_failure_;
  ErrorKind open_failure_kind_ = ErrorKind::failed;
  shell::posix::PosixUpdateSystem system_{[this](const std::string& uri) -> Result<void> {
    // Recorded before the failure is decided, so a refused opening is listed too.
    opened_.push_back(uri);
    if (open_failure_) return failure(*open_failure_, open_failure_kind_);
    return success();
  }};
  // The same files, handed over the Windows way: started with "/S", then the process ends.
  class ReplacingSystem final : public shell::UpdateSystem {
   public:
    explicit ReplacingSystem(shell::UpdateSystem& files) : files_(files) {}
    std::string installer_file_name() const override { return "diverive-update-setup.exe"; }
    Result<std::unique_ptr<shell::InstallerFile>> create_installer_file(const std::string& name) override {
      return files_.create_installer_file(name);
    }
    // This answer sends the command to start_program and exit_now instead of open_package.
    bool installer_replaces_program() const override { return true; }
    Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) override {
      return files_.start_program(program, arguments);
    }
    // Should the command come here by mistake, the update fails with a text that no test expects.
    Result<void> open_package(const std::string&) override { return failure("not here"); }
    [[noreturn]] void exit_now(int code) override {
      files_.exit_now(code);
      std::abort();  // not reached: the system's exit_now ends the process
    }

   private:
    shell::UpdateSystem& files_;
  };
  ReplacingSystem replacing_system_{system_};
  shell::posix::PosixLogSink log_sink_;
  UpdateTestServer& server_ = UpdateTestServer::shared();
  ScopedEnvironment environment_;
  TestFolder runtime_{"runtime"}, data_{"data"}, served_{"served"};
};

TEST_F(UpdateCommandTest, VerifiedInstallerIsStartedWithTheSilentSwitchWhileHeldAndTheProcessExitsZero) {
  const fs::path record = data_.path() / "installer-record.txt";
  environment_.set("ZELVO_TEST_INSTALLER_RECORD", record.string());
  const std::string url = served(kRecordingInstaller);
  const auto claim = signed_claim(kRecordingInstaller);

  // The block runs in a child process, so its end does not stop the tests. An answer through the
  // callback exits with 2 and a loop that stops with 3, which leaves 0 for the command's own exit
  // after the start.
  EXPECT_EXIT(
      {
        TaskQueueLoop loop;
        UpdateCommand command(loop, replacing_system_, &host::log_line, kTestLimits);
        command.start(url, claim, [](Result<void> done) {
          std::fprintf(stderr, "update answered: %s\n", done ? "success" : done.error().c_str());
          std::_Exit(2);
        });
        loop.run_until([] { return false; });
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");

  // The installer was not waited for: give it time to write its record.
  for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(100ms);
  // The script writes its own path, the number of arguments, the arguments and its working
  // directory. So "1" and "/S" mean exactly one switch, and the last line shows that the installer
  // inherits the program's directory. The file must still be there after the child process has
  // ended, since the path is looked up only now.
  EXPECT_EQ(read_file(record),
            installer_path().string() + "\n1\n/S\n" + fs::canonical(fs::current_path()).string() + "\n");
  // The address is logged without its query, which may carry tokens.
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"update download start: " + url.substr(0, url.find('?')) + "…",
                                                      "update downloaded to " + installer_path().string(),
                                                      "installer started; exiting app"}));
}

TEST_F(UpdateCommandTest, OnLinuxTheVerifiedPackageGoesToTheDesktopAndTheProgramRunsOn) {
  const std::string content = "!<arch>\ndebian-binary   a package stand-in\n";
  const std::string url = served(content);
  EXPECT_EQ(answer_of(url, signed_claim(content)), "success");
  // The desktop gets a file URI, not a bare path, and the list of one shows that it was asked only
  // once.
  EXPECT_EQ(opened_, (std::vector<std::string>{"file://" + package_path().string()}));
  EXPECT_EQ(read_file(package_path()), content);
  // In a folder of its own, this user's alone, with nothing else in it.
  struct stat status {};
  ASSERT_EQ(::stat(update_folder().c_str(), &status), 0);
  // The mask keeps the set-id and sticky bits as well as the permissions, so an extra special bit
  // would fail the comparison too.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(update_folder()), fs::directory_iterator()), 1);
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"update download start: " + url.substr(0, url.find('?')) + "…",
                                                      "update downloaded to " + package_path().string(),
                                                      "update package handed to the desktop"}));

  // A desktop that cannot open it: the reason, and no package is left behind.
  open_failure_ = "Operation not supported";
  EXPECT_EQ(answer_of(url, signed_claim(content)), "package open failed: Operation not supported");
  // symlink_status looks at the name itself. A plain exists() would follow a link and report a
  // dangling one as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(package_path())));

  // A desktop without an application for packages: told by its kind, and the verified package stays
  // for the user to install another way, until the next update starts.
  open_failure_ = "No application is registered as handling this file";
  // Only the kind separates this from the failure above: failed removes the package, no_handler
  // keeps it.
  open_failure_kind_ = ErrorKind::no_handler;
  TaskQueueLoop loop;
  // Held here and not inside answer_of, because kept_package is read from the command after the
  // answer, and the helper's command is gone by then.
  UpdateCommand command(loop, system_, &host::log_line, kTestLimits);
  std::optional<Result<void>> answer;
  command.start(url, signed_claim(content), [&](Result<void> done) { answer = std::move(done); });
  loop.run_until([&] { return answer.has_value(); });
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->kind(), ErrorKind::no_handler);
  EXPECT_EQ(answer->error(), "package open failed: No application is registered as handling this file");
  EXPECT_EQ(command.progress().kept_package, package_path().string());
  EXPECT_EQ(read_file(package_path()), content);
  EXPECT_EQ(log_messages().back(), "update package kept: no application opens it");
  // The claim is empty and bound to be refused, yet the kept package is forgotten at once: the
  // next line reads the progress before the loop has run again.
  command.start(url, {}, [&](Result<void> done) { answer = std::move(done); });
  EXPECT_EQ(command.progress().kept_package, "");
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
    // Starts each case with no log, so a match cannot come from the address before it.
    fs::remove(data_.path() / "Zelvo VPN" / "launcher.log");
    (void)failure_of(c.url, signed_claim("x"));
    const std::string log = read_file(data_.path() / "Zelvo VPN" / "launcher.log");
    // The bracket before and the line break after are part of the search, so the logged address
    // must fill the rest of its line with nothing added.
    EXPECT_TRUE(log.find("] update download start: " + c.logged + "\n") != std::string::npos) << log;
  }
}

TEST_F(UpdateCommandTest, StartReturnsAtOnceAndTheFailureComesThroughTheLoop) {
  TaskQueueLoop loop;
  UpdateCommand command(loop, system_, &host::log_line, kShortHeadLimits);
  std::optional<std::string> failure;
  command.start(server_.url("/no-head"), signed_claim("x"), [&](Result<void> done) { failure = done.error(); });
  // The server never answers, so a command that waited for the transfer could not have returned yet.
  EXPECT_FALSE(loop.has_pending_tasks());
  EXPECT_EQ(command.progress().phase, host::UpdateProgress::Phase::Downloading);
  // The claim is signed for "x", one byte. No head has arrived, so this total can only come from
  // the statement.
  EXPECT_EQ(command.progress().total, 1u);
  // True before any byte has come: it speaks of the signed statement, not of the file's content.
  EXPECT_TRUE(command.progress().verified);
  bool other_work_ran = false;
  // Posted after the update began and run while it waits, which shows that the transfer does not
  // hold up the loop.
  loop.post([&] { other_work_ran = true; });
  loop.run_until([&] { return failure.has_value(); });
  EXPECT_TRUE(other_work_ran);
  EXPECT_EQ(failure, "download request failed: no response head within 2 s");
}

TEST_F(UpdateCommandTest, SecondStartWhileOneRunsIsRefusedWithoutWaiting) {
  TaskQueueLoop loop;
  UpdateCommand command(loop, system_, &host::log_line, kShortHeadLimits);
  std::vector<std::string> failures;
  const auto record = [&](Result<void> done) { failures.push_back(done ? "success" : done.error()); };
  command.start(server_.url("/no-head"), signed_claim("x"), record);
  command.start(server_.url("/no-head"), signed_claim("x"), record);
  loop.run_until([&] { return failures.size() == 2; });
  // The second start is answered first, because it does not wait for the running one, and the
  // first still ends with its own timeout. The text has no "update refused" prefix: being busy
  // says nothing about the release.
  EXPECT_EQ(failures, (std::vector<std::string>{"http client: another update download is still running",
                                                "download request failed: no response head within 2 s"}));
}

// Every refusal of the statement comes before any connection is made and leaves no file.
TEST_F(UpdateCommandTest, AStatementThatDoesNotHoldIsRefusedBeforeAnyDownload) {
  // Every case uses this listener's address, so one check after the loop covers them all: a single
  // connection by any of them would show.
  UntouchedListener server;
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/setup.exe";
  const std::string content(kRecordingInstaller);
  const auto good = signed_claim(content);
  // Changes a copy but leaves the old signature on it. Such a case gets its own reason only if
  // that field is checked before the signature; otherwise the mismatch is reported.
  const auto with = [&](auto change) {
    auto claim = good;
    change(claim);
    return claim;
  };
  const std::string digest = sha256_hex(content);
  // Makes a genuine signature over the given fields but copies only version and size into the
  // claim. Product, platform and channel stay as in good, so a different value there is signed
  // without being named, and the signature no longer fits.
  const auto signed_as = [&](const std::string& product, const std::string& version, std::uint64_t size,
                             const std::string& platform = build::kReleasePlatform,
                             const std::string& channel = "stable") {
    auto claim = good;
    claim.version = version;
    claim.size = size;
    claim.signature = sign_with_test_key(host::update::release_statement_text({.product = product,
                                                                               .platform = platform,
                                                                               .channel = channel,
                                                                               .version = version,
                                                                               .size = size,
                                                                               .sha256_hex = digest}));
    return claim;
  };
  // Picks the platform this build is not for, so the cases hold on a Linux and on a Windows build.
  const std::string other_platform = std::string(build::kReleasePlatform) == "LINUX" ? "WINDOWS" : "LINUX";
  struct Case {
    std::string name;
    host::update::ReleaseClaim claim;
    std::string reason;
  };
  // The reasons also fix the order of the checks. Missing fields, malformed values and a wrong
  // product are reported although the signature no longer fits, while the version comparison, the
  // pre-release rule and the size cap are reached with a matching signature. Version 5.0 counts as
  // equal to 5.0.0, since a missing part is taken as zero.
  const Case cases[] = {
      {"no statement at all", {}, "the release statement is incomplete (no version, size, sha256, signature)"},
      {"no signature", with([](auto& c) { c.signature.reset(); }),
       "the release statement is incomplete (no signature)"},
      {"signature not Base64", with([](auto& c) { c.signature = "not base64!"; }),
       "the release signature is not Base64 of 64 bytes"},
      {"signature over other bytes", with([&](auto& c) { c.signature = sign_with_test_key(content); }),
       "the release signature does not match its statement"},
      {"a newer label on an older signed statement",
       with([&](auto& c) { c.signature = signed_as(hosting::kIdentifier, "4.9.0", content.size()).signature; }),
       "the release signature does not match its statement"},
      {"another product, named", with([](auto& c) { c.product = "com.example.other"; }),
       "the release is for another product: com.example.other"},
      {"another product, signed", signed_as("com.example.other", "5.1.0", content.size()),
       "the release signature does not match its statement"},
      {"the same version", signed_as(hosting::kIdentifier, "5.0.0", content.size()),
       "version 5.0.0 is not newer than the running 5.0.0"},
      {"the same version, shorter", signed_as(hosting::kIdentifier, "5.0", content.size()),
       "version 5.0 is not newer than the running 5.0.0"},
      {"an older version", signed_as(hosting::kIdentifier, "4.12.7", content.size()),
       "version 4.12.7 is not newer than the running 5.0.0"},
      {"another platform, named", with([&](auto& c) {
         // Signed for the other platform and also naming it, so the signature holds and the
         // platform rule itself must refuse.
         c = signed_as(hosting::kIdentifier, "5.1.0", content.size(), other_platform);
         c.platform = other_platform;
       }),
       "the release is for another platform: " + other_platform},
      {"another platform, signed", signed_as(hosting::kIdentifier, "5.1.0", content.size(), other_platform),
       "the release signature does not match its statement"},
      {"a platform of no known name", with([](auto& c) { c.platform = "linux"; }),
       "the release's platform is not WINDOWS or LINUX"},
      {"the beta channel, named", with([&](auto& c) {
         // The same pairing for the channel: a correctly signed beta release that says it is beta
         // is still turned away by a stable build.
         c = signed_as(hosting::kIdentifier, "5.1.0", content.size(), build::kReleasePlatform, "beta");
         c.channel = "beta";
       }),
       "the release is on the beta channel; this build takes stable releases only"},
      {"the beta channel, signed",
       signed_as(hosting::kIdentifier, "5.1.0", content.size(), build::kReleasePlatform, "beta"),
       "the release signature does not match its statement"},
      {"a channel of no known name", with([](auto& c) { c.channel = "nightly"; }),
       "the release's channel is not stable or beta"},
      {"a pre-release on the stable channel", signed_as(hosting::kIdentifier, "5.1.0-rc.1", content.size()),
       "version 5.1.0-rc.1 is a pre-release; this build takes stable releases only"},
      {"a size over the cap", signed_as(hosting::kIdentifier, "5.1.0", build::kUpdateMaxBytes + 1),
       "the release's size of " + std::to_string(build::kUpdateMaxBytes + 1) + " bytes is over the limit of " +
           std::to_string(build::kUpdateMaxBytes) + " bytes"},
      {"upper-case digest", with([&](auto& c) { c.sha256 = std::string(64, 'A'); }),
       "the release's sha256 is not 64 lower-case hex digits"},
      {"a version with a line break", with([](auto& c) { c.version = "5.1.0\nsize 1"; }),
       "the release version is not a version text"},
      {"a version that is no number", with([](auto& c) { c.version = "v5.1.0"; }),
       "the release version \"v5.1.0\" is not a dotted version number"},
      {"size 0", with([](auto& c) { c.size = 0; }), "the release's size is 0 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(url, c.claim), "update refused: " + c.reason);
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
  EXPECT_FALSE(server.was_connected());
  // Nothing was logged as started.
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(UpdateCommandTest, ADownloadThatDoesNotMatchItsStatementIsRefusedAndRemoved) {
  const std::string content(kRecordingInstaller);
  const std::string url = served(content);
  // The statement is validly signed but describes other content than the server sends, so only the
  // checks on the download can refuse it.
  const auto claiming = [&](std::string_view claimed) { return signed_claim(claimed); };
  struct Case {
    std::string name;
    host::update::ReleaseClaim claim;
    std::string reason;
  };
  // The first statement allows 10 bytes and the body runs past them. The second expects four more
  // than arrive, from "more". The third has the right length, so the digest alone gives it away.
  const Case cases[] = {
      {"longer than signed", claiming(content.substr(0, 10)),
       "the download is larger than the signed size of 10 bytes"},
      {"shorter than signed", claiming(content + "more"),
       "the download has " + std::to_string(content.size()) + " bytes, the signed size is " +
           std::to_string(content.size() + 4)},
      {"other bytes of the same size", claiming(std::string(content.size(), 'x')),
       "the download's SHA-256 does not match the signed one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(url, c.claim), "update refused: " + c.reason);
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
  // A body announced longer than the statement says is refused before any file exists.
  EXPECT_EQ(failure_of(server_.url("/stall"), signed_claim("short")),
            "update refused: the download is larger than the signed size of 5 bytes");
}

// Every update gets a folder of its own: what an earlier update left goes, and a link of such a name
// is removed, never followed.
TEST_F(UpdateCommandTest, InstallerGoesToAFreshFolderAndEarlierOnesGoWithoutFollowingLinks) {
  // The name has the form of an update folder, which is what makes the clean-up before an update
  // take it.
  const fs::path earlier = runtime_.path() / "zelvo-update-0123456789abcdef";
  const fs::path outside = served_.path() / "outside";
  struct Case {
    std::string name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"nothing", [] {}},
      {"an earlier update's folder",
       [&] {
         // The folder is not empty, so removing it has to take its content along.
         fs::create_directory(earlier);
         write_file(earlier / "diverive-update-setup.exe", "an old installer");
       }},
      {"a link to another folder", [&] { fs::create_directory_symlink(outside, earlier); }},
      {"a dangling link", [&] { fs::create_symlink(served_.path() / "missing", earlier); }},
  };
  const std::string url = served(kNotAProgram);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set up again for each case, so a file lost through a followed link in one round cannot
    // affect the next.
    fs::create_directories(outside);
    write_file(outside / "diverive-update-setup.exe", "someone else's file");
    c.plant();
    // The text file passes signature, size and digest and fails only at the start, so the whole
    // path is walked, including the clean-up of earlier folders and of its own.
    EXPECT_EQ(failure_of(url, signed_claim(kNotAProgram)), kSpawnFailure);
    // The installer that could not be started is gone with its folder, and so is everything earlier.
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime_.path()), fs::directory_iterator()), 0);
    // Deleting through the link would have removed this file, and writing through it would have
    // changed its text.
    EXPECT_EQ(read_file(outside / "diverive-update-setup.exe"), "someone else's file");
    // Creating the folder through the dangling link would have made its target appear here.
    EXPECT_FALSE(fs::exists(served_.path() / "missing"));
  }
}

// Until it matched its statement the file is only this user's to read and write, and no failure
// leaves it behind: a stalled body, a body over the cap.
TEST_F(UpdateCommandTest, UnverifiedBytesAreNeverExecutableAndEveryFailureRemovesThem) {
  {
    TaskQueueLoop loop;
    UpdateCommand command(loop, replacing_system_, &host::log_line, {.head_timeout = 10s, .body_read_timeout = 2s});
    std::optional<std::string> failure;
    // The claim is for 100000 bytes because this address announces a body longer than a small
    // claim allows; that would be refused before any file exists.
    command.start(server_.url("/stall"), signed_claim(std::string(100000, 'x')),
                  [&](Result<void> done) { failure = done.error(); });
    struct stat status {};
    // Looks every 50 ms, for at most 5 s, while the transfer goes on without the loop being run.
    // The file has to be seen before the 2 s body timeout removes it.
    for (int i = 0; i < 100 && ::lstat(installer_path().c_str(), &status) != 0; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(::lstat(installer_path().c_str(), &status), 0) << "the stalled body's file never appeared";
    // Read and write for the owner and no execute bit, checked while the body is still incomplete.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    loop.run_until([&] { return failure.has_value(); });
    EXPECT_EQ(failure, "temp write: no body data for 2 s");
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
  {
    TaskQueueLoop loop;
    UpdateCommand command(loop, replacing_system_, &host::log_line,
                          {.head_timeout = 10s, .body_read_timeout = 10s, .max_bytes = 50});
    std::optional<std::string> failure;
    // The pieces pass 40 bytes before they could pass max_bytes, 50, so the signed size is the
    // limit that stops the transfer and the one named in the error.
    command.start(server_.url("/slow?pieces=20&every_ms=10"), signed_claim(std::string(40, 'x')),
                  [&](Result<void> done) { failure = done.error(); });
    loop.run_until([&] { return failure.has_value(); });
    EXPECT_EQ(failure, "update refused: the download is larger than the signed size of 40 bytes");
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
}

TEST_F(UpdateCommandTest, InstallerFileThatCannotBeMadeFailsWithTempCreate) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string error;
  };
  const Case cases[] = {
      {"a temporary folder open to others", [&] { fs::permissions(runtime_.path(), fs::perms(0755)); },
       "temp create: " + runtime_.path().string() + " has mode 0755, not 0700"},
  };
  const std::string content(kRecordingInstaller);
  const std::string url = served(content);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_EQ(failure_of(url, signed_claim(content)), c.error);
    // Gives the folder back its private mode, so that a case added later starts from a usable one.
    fs::permissions(runtime_.path(), fs::perms(0700));
  }
}

TEST_F(UpdateCommandTest, RefusedDownloadLeavesNoInstallerFile) {
  UntouchedListener plain;
  struct Case {
    std::string url;
    std::string error_prefix;
  };
  // The first case gets a real HTTP error from the server. The second has a plain http address,
  // which must fail although something listens on that port.
  const Case cases[] = {
      {server_.url("/status/404"), "download HTTP 404 Not Found"},
      {"http://127.0.0.1:" + std::to_string(plain.port()) + "/setup.exe", "download request failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string error = failure_of(c.url, signed_claim("x"));
    // Only the beginning is compared, as the rest of the second error is left open here.
    EXPECT_TRUE(error.starts_with(c.error_prefix)) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
  }
  // Shows that the http address was turned down before connecting, not after a failed exchange.
  EXPECT_FALSE(plain.was_connected());
}

}  // namespace
}  // namespace zelvo::testing
