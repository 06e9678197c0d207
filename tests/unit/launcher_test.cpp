// The start-up order, driven through a recording fake of every platform facility.
#include "host/launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fake_shell.h"

namespace zelvo::testing {
namespace {

// One timeline for everything the platform is asked, so tests can check the order across facilities.
using Timeline = std::vector<std::string>;

// Plays the desktop without opening anything: the start-up steps go onto the shared timeline, and
// a failure text that is set makes its step fail. No event loop runs, so a whole launch finishes
// inside one call and the test then works the stored handlers itself.
class RecordingShell : public shell::DesktopShell {
 public:
  explicit RecordingShell(Timeline& timeline) : timeline_(timeline) {}
  std::optional<std::string> init_failure, window_failure, tray_failure, first_load_failure;
  // Applies to window_failure alone; runtime_missing is what turns the report box into a question.
  ErrorKind window_failure_kind = ErrorKind::failed;
  bool answer_yes = false;
  std::string language;

  Result<void> init() override {
    timeline_.push_back("init");
    if (init_failure) return failure(*init_failure);
    return success();
  }
  shell::BridgeTransport bridge_transport() const override { return {"null", "null"}; }
  // The step is recorded before it can fail, so a failed attempt still shows on the timeline. The
  // window can be found by its label only after success.
  Result<void> create_main_window(const shell::WindowDeclaration& declaration, shell::WebViewHooks hooks) override {
    timeline_.push_back(std::string("window ") + declaration.label);
    window_declared_visible = declaration.visible;
    if (window_failure) return failure(*window_failure, window_failure_kind);
    hooks_ = std::move(hooks);
    windows_.by_label[declaration.label] = &window_;
    return success();
  }
  void on_main_window_close(std::function<bool()> handler) override {
    timeline_.push_back("close handler");
    close_handler = std::move(handler);
  }
  Result<void> add_tray(shell::TrayDeclaration tray) override {
    timeline_.push_back("tray " + tray.tooltip);
    if (tray_failure) return failure(*tray_failure);
    tray_ = std::move(tray);
    return success();
  }
  // Clears the outcome of the previous launch first, because several tests launch repeatedly on
  // one shell. A failure from ready is kept for run_outcome and gives code 1.
  int run(std::function<Result<void>()> ready) override {
    timeline_.push_back("run");
    failure_.reset();
    exit_code_ = 0;
    if (auto done = ready(); !done) {
      failure_ = done.failure();
      return 1;
    }
    // Checked after ready has succeeded, so this failure arrives when the window, tray and close
    // handler are already in place.
    if (first_load_failure) {
      failure_ = failure(*first_load_failure);
      return 1;
    }
    return exit_code_;
  }
  Result<void> run_outcome() const override { return failure_ ? Result<void>(*failure_) : success(); }
  // Only stores the code, which run returns if it is set before run ends.
  void request_exit(int code) override { exit_code_ = code; }
  // Runs the task at once on the caller's stack, so its effects are visible as soon as post
  // returns.
  void post(std::function<void()> task) override { task(); }
  shell::Window* find_window(const std::string& label) override { return windows_.find_window(label); }
  void show_error(const std::string& text) override { timeline_.push_back("error box: " + text); }
  bool ask_yes_no(const std::string& text) override {
    timeline_.push_back("question: " + text);
    return answer_yes;
  }
  std::string user_interface_language() override { return language; }

  // Left off the timeline, so the order tests do not depend on when or how often this is asked.
  bool tray_host_present() override { return tray_host; }

  // Returns true when the close is vetoed and the window is kept.
  std::function<bool()> close_handler;
  bool tray_host = true;
  // Stays empty until a window is declared, which tells "never declared" from "declared hidden".
  std::optional<bool> window_declared_visible;
  FakeWindow window_;
  std::optional<shell::TrayDeclaration> tray_;
  shell::WebViewHooks hooks_;

 private:
  Timeline& timeline_;
  FakeWindows windows_;
  std::optional<Failure> failure_;
  int exit_code_ = 0;
};

// Supplies fixed paths, from which the tests' expected log, profile and working folders follow.
class FakeEnvironment : public shell::ProcessEnvironment {
 public:
  explicit FakeEnvironment(Timeline& timeline) : timeline_(timeline) {}
  // Resetting this makes program_path fail, as if the program could not be located.
  std::optional<std::string> program = "/opt/zelvo/zelvo-vpn";
  Result<std::string> program_path() override {
    if (!program) return failure("No such file or directory");
    return *program;
  }
  std::string working_folder() override { return "/home/u"; }
  // Records the request and leaves the real working folder of the test process alone.
  Result<void> set_working_folder(const std::string& folder) override {
    timeline_.push_back("cwd " + folder);
    return success();
  }
  std::string local_app_data() override { return "/home/u/.local/share"; }
  char path_separator() const override { return '/'; }

 private:
  Timeline& timeline_;
};

// Keeps log entries on the same timeline as the platform steps, so a test can tell whether an
// entry came before or after a step.
class MemoryLog : public shell::LogSink {
 public:
  explicit MemoryLog(Timeline& timeline) : timeline_(timeline) {}
  void append(const std::string& file_path, std::string_view entry) override {
    path = file_path;
    // The time stamp is the clock's: keep only the message.
    const std::string text(entry);
    // For "[12] boom\n" the first "] " is at 3, so the message starts at 5 and is "boom\n"; the
    // line below drops the newline. A later "] " within the message does no harm.
    const std::string message = text.substr(text.find("] ") + 2);
    timeline_.push_back("log: " + message.substr(0, message.size() - 1));
  }
  std::string path;

 private:
  Timeline& timeline_;
};

// Gives repeatable bytes 1, 2, 3 and so on, carrying on across calls so that successive fills
// differ; after 255 the cast wraps to 0.
class CountingRandom : public shell::RandomSource {
 public:
  Result<void> fill(std::span<unsigned char> bytes) override {
    for (auto& b : bytes) b = static_cast<unsigned char>(++counter_);
    return success();
  }

 private:
  unsigned counter_ = 0;
};

class FakeGuard : public shell::SingleInstanceGuard {
 public:
  explicit FakeGuard(Timeline& timeline) : timeline_(timeline) {}
  // Set to HandedOver before the launch to play the second instance.
  Role role = Role::First;
  std::string payload;
  HandOver hand_over;
  // Keeps the payload and the callback, so a test can check what was sent and later act as another
  // launch by calling hand_over.
  Role acquire(std::string_view sent, HandOver on_hand_over) override {
    timeline_.push_back("guard");
    payload = std::string(sent);
    hand_over = std::move(on_hand_over);
    return role;
  }

 private:
  Timeline& timeline_;
};

// Holds one set of fakes for a whole test. Launches within a test share it, so a test that loops
// clears the timeline or the window's calls between cases.
class LauncherTest : public ::testing::Test {
 protected:
  // Runs a complete launch with two arguments, kept in local buffers because argv needs writable
  // characters. The fakes are passed in place of the platform facilities.
  int run(const char* argument = "--x") {
    char program[] = "/opt/zelvo/zelvo-vpn";
    std::string flag = argument;
    char* argv[] = {program, flag.data()};
    return host::run_launcher(2, argv,
                              {.shell = shell_,
                               .url_opener = opener_,
                               .environment = environment_,
                               .log_sink = log_,
                               .random = random_,
                               .instance_guard = guard_,
                               .autostart = autostart_,
                               .make_updater = nullptr});
  }
  // Drops the log entries so that a test can compare the platform steps alone; their order is
  // kept.
  static Timeline without_logs(const Timeline& timeline) {
    Timeline steps;
    for (const auto& step : timeline)
      if (step.rfind("log: ", 0) != 0) steps.push_back(step);
    return steps;
  }

  // Declared first because the fakes below hold references to it: it is built before them and
  // destroyed after them.
  Timeline timeline_;
  RecordingShell shell_{timeline_};
  FakeUrlOpener opener_;
  FakeEnvironment environment_{timeline_};
  MemoryLog log_{timeline_};
  CountingRandom random_;
  FakeGuard guard_{timeline_};
  FakeAutostart autostart_;
};

// The common tail of each failure report; the log path in it comes from FakeEnvironment's data
// folder.
const std::string kReportEnd =
    "\n\nLog: /home/u/.local/share/Zelvo VPN/launcher.log\n\nIf WebView2 is missing, install:\n"
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

TEST_F(LauncherTest, StartsInOrderAndEndsWithTheLoopsCode) {
  EXPECT_EQ(run(), 0);
  // The working folder is set before the first log entry, and the guard is asked before init. The
  // window and tray come after "run" because they are made in the ready callback.
  EXPECT_EQ(timeline_, (Timeline{"cwd /opt/zelvo", "log: cwd set to /opt/zelvo", "log: launcher starting", "guard",
                                 "init", "run", "window main", "tray Zelvo VPN", "close handler"}));
  EXPECT_EQ(log_.path, "/home/u/.local/share/Zelvo VPN/launcher.log");
  // Working folder, program and argument joined with bars, the form in which a second launch sends
  // them.
  EXPECT_EQ(guard_.payload, "/home/u|/opt/zelvo/zelvo-vpn|--x");
  EXPECT_EQ(shell_.window_.calls, (std::vector<std::string>{"unminimize", "show", "present"}));
  EXPECT_EQ(shell_.hooks_.profile_folder, "/home/u/.local/share/vov.oduzizev.iviroduz");
  ASSERT_TRUE(shell_.tray_);
  EXPECT_EQ(shell_.tray_->items.size(), 2u);

  // The close is vetoed (hidden instead); the tray's left click and a hand-over bring the window back.
  shell_.window_.calls.clear();
  EXPECT_TRUE(shell_.close_handler());
  // The release of the left button is the event that brings the window back.
  shell_.tray_->on_pointer({shell::TrayPointerKind::Click, shell::TrayButton::Left, shell::TrayButtonState::Up});
  guard_.hand_over("/elsewhere|/opt/zelvo/zelvo-vpn");
  EXPECT_EQ(shell_.window_.calls,
            (std::vector<std::string>{"hide", "unminimize", "show", "present", "unminimize", "show", "present"}));
}

TEST_F(LauncherTest, AQuietStartMakesTheWindowHiddenOrMinimizedWithoutATrayHost) {
  struct Case {
    const char* argument;
    bool tray_host;
    bool declared_visible;
    std::vector<std::string> calls;        // at start
    std::vector<std::string> close_calls;  // on a close request
  };
  // Without a tray host a hidden window would have no icon to bring it back, so it is minimized
  // instead, both at a quiet start and on close. A normal start shows the window either way, and
  // the host then matters only for closing.
  const Case cases[] = {
      {"--minimized", true, false, {}, {"hide"}},
      {"--minimized", false, false, {"minimize", "show"}, {"minimize"}},
      {"--x", true, true, {"unminimize", "show", "present"}, {"hide"}},
      {"--x", false, true, {"unminimize", "show", "present"}, {"minimize"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + (c.tray_host ? " with a tray host" : " without a tray host"));
    shell_.tray_host = c.tray_host;
    shell_.window_.calls.clear();
    EXPECT_EQ(run(c.argument), 0);
    EXPECT_EQ(shell_.window_declared_visible, c.declared_visible);
    // A quiet start with a tray host makes no window calls at all: being declared invisible is
    // enough.
    EXPECT_EQ(shell_.window_.calls, c.calls);
    ASSERT_TRUE(shell_.tray_);
    shell_.window_.calls.clear();
    EXPECT_TRUE(shell_.close_handler());
    EXPECT_EQ(shell_.window_.calls, c.close_calls);
  }
}

TEST_F(LauncherTest, ASecondLaunchHandsOverAndExitsZeroBeforeAnyWindowOrTray) {
  guard_.role = shell::SingleInstanceGuard::Role::HandedOver;
  EXPECT_EQ(run(), 0);
  // The timeline stops at the guard, so not even init runs in a launch that hands over.
  EXPECT_EQ(timeline_, (Timeline{"cwd /opt/zelvo", "log: cwd set to /opt/zelvo", "log: launcher starting", "guard"}));
}

TEST_F(LauncherTest, WithoutAProgramPathTheFolderLineIsSkipped) {
  // With no program path there is no folder to move to, so both the "cwd" step and its log entry
  // are missing below.
  environment_.program.reset();
  guard_.role = shell::SingleInstanceGuard::Role::HandedOver;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(timeline_, (Timeline{"log: launcher starting", "guard"}));
}

TEST_F(LauncherTest, FailuresUntilThePageFirstLoadsAreReportedAndExitOne) {
  struct Case {
    const char* what;
    // A pointer to member lets each row name the failure to switch on, so one loop body serves
    // them all.
    std::optional<std::string> RecordingShell::*failure;
    Timeline steps;
  };
  // Each list ends with the step that fails, as the fake records a step before failing it. The
  // last row goes through every step, because there only the page load fails.
  const Case cases[] = {
      {"no display", &RecordingShell::init_failure, {"cwd /opt/zelvo", "guard", "init"}},
      {"no web view", &RecordingShell::window_failure, {"cwd /opt/zelvo", "guard", "init", "run", "window main"}},
      {"no tray",
       &RecordingShell::tray_failure,
       {"cwd /opt/zelvo", "guard", "init", "run", "window main", "tray Zelvo VPN"}},
      {"first load failed",
       &RecordingShell::first_load_failure,
       {"cwd /opt/zelvo", "guard", "init", "run", "window main", "tray Zelvo VPN", "close handler"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    timeline_.clear();
    shell_.*(c.failure) = std::string("boom: ") + c.what;
    EXPECT_EQ(run(), 1);
    // Switched off again so that the next case fails at its own step and not at this one.
    shell_.*(c.failure) = std::nullopt;
    const std::string report = std::string("Zelvo VPN failed to start:\nboom: ") + c.what + kReportEnd;
    Timeline expected = c.steps;
    expected.push_back("error box: " + report);
    EXPECT_EQ(without_logs(timeline_), expected);
    // The report is logged as one entry, before the box is shown.
    ASSERT_GE(timeline_.size(), 2u);
    EXPECT_EQ(timeline_[timeline_.size() - 2], "log: " + report);
  }
}

TEST_F(LauncherTest, AMissingWebViewRuntimeIsAskedAboutInTheUsersLanguageAndYesOpensTheDownloadPage) {
  struct Case {
    const char* language;
    bool yes;
    const char* question;
  };
  // Only "ru" gets the Russian text; "de" and an empty language fall back to English.
  const Case cases[] = {
      {"ru", true, "Для работы нужен компонент Microsoft WebView2. Открыть страницу загрузки?"},
      {"ru", false, "Для работы нужен компонент Microsoft WebView2. Открыть страницу загрузки?"},
      {"en", true, "Zelvo VPN needs the Microsoft WebView2 component. Open the download page?"},
      {"de", false, "Zelvo VPN needs the Microsoft WebView2 component. Open the download page?"},
      {"", true, "Zelvo VPN needs the Microsoft WebView2 component. Open the download page?"},
  };
  const std::string reason = "The Microsoft Edge WebView2 Runtime is not installed.";
  const std::string report = "Zelvo VPN failed to start:\n" + reason + kReportEnd;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.yes ? " yes" : " no"));
    timeline_.clear();
    opener_.opened.clear();
    shell_.window_failure = reason;
    // The kind, not the message, selects the question; the last check in this test uses the same
    // message with another kind and gets the box.
    shell_.window_failure_kind = ErrorKind::runtime_missing;
    shell_.language = c.language;
    shell_.answer_yes = c.yes;
    EXPECT_EQ(run(), 1);
    // The report goes to the log as for every failure; the user gets the question instead of it.
    Timeline expected{"cwd /opt/zelvo", "guard", "init", "run", "window main", std::string("question: ") + c.question};
    EXPECT_EQ(without_logs(timeline_), expected);
    // Searched for anywhere on the timeline, since a yes adds a further log entry after it.
    EXPECT_NE(std::find(timeline_.begin(), timeline_.end(), "log: " + report), timeline_.end());
    // A no must open nothing, and a yes opens the page exactly once.
    EXPECT_EQ(opener_.opened, c.yes ? std::vector<std::string>{"https://go.microsoft.com/fwlink/p/?LinkId=2124703"}
                                    : std::vector<std::string>{});
    if (c.yes) {
      EXPECT_EQ(timeline_.back(), "log: WebView2 download page opened");
    }
  }
  // Any other failure of the window keeps the report box.
  timeline_.clear();
  shell_.window_failure_kind = ErrorKind::failed;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(timeline_.back(), "error box: " + report);
  shell_.window_failure.reset();
}

}  // namespace
}  // namespace zelvo::testing
