/*
 * Checks when the main window is shown, hidden, minimized or left alone, and when the app quits.
 * The handlers find the window by its label in a fake window set, and the fake window records each
 * call by name, so tests compare whole call sequences, order included. Quitting goes to the fake
 * event loop, which records the exit codes it is asked for. Tests that run several cases clear the
 * recorded calls before each one.
 */
#include "host/window_lifecycle.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "host/tray_handlers.h"

namespace {

using zelvo::shell::TrayButton;
using zelvo::shell::TrayButtonState;
using zelvo::shell::TrayPointerKind;
using zelvo::testing::FakeEventLoop;
using zelvo::testing::FakeWindow;
using zelvo::testing::FakeWindows;

// The full sequence that brings the window to the front, shared by the direct call, the normal
// start, the tray menu and the tray click.
const std::vector<std::string> kBroughtForward{"unminimize", "show", "present"};

class WindowLifecycleTest : public ::testing::Test {
 protected:
  // The handlers look for the label "main". The map holds only a pointer, and window_ lives as
  // long as the fixture does.
  WindowLifecycleTest() { windows_.by_label["main"] = &window_; }
  FakeWindow window_;
  FakeWindows windows_;
  FakeEventLoop loop_;
};

TEST_F(WindowLifecycleTest, ShowMainWindowUnminimizesShowsAndPresentsInOrder) {
  zelvo::host::show_main_window(windows_);
  EXPECT_EQ(window_.calls, kBroughtForward);
  FakeWindows none;
  zelvo::host::show_main_window(none);  // no window "main": nothing to do
}

TEST_F(WindowLifecycleTest, CloseIsVetoedWhileTheFlagIsOnHidingOnlyWhereATrayShowsTheIcon) {
  struct Case {
    bool flag, tray_host;
    bool vetoed;
    std::vector<std::string> calls;
  };
  // The flag alone decides whether the close is vetoed; the tray host only decides what happens to
  // the window after a veto. With the flag off the handler leaves the window untouched and lets
  // the close go on.
  const Case cases[] = {
      {true, true, true, {"hide"}},
      // No tray host: a hidden window would be out of reach, so it goes to the taskbar instead.
      {true, false, true, {"minimize"}},
      {false, true, false, {}},
      {false, false, false, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // An atomic can't be copied, so the table holds a plain bool and each case builds its own
    // flag.
    std::atomic<bool> flag{cases[i].flag};
    window_.calls.clear();
    EXPECT_EQ(zelvo::host::handle_close_request(flag, cases[i].tray_host, windows_), cases[i].vetoed) << "case " << i;
    EXPECT_EQ(window_.calls, cases[i].calls) << "case " << i;
  }
  std::atomic<bool> flag{true};
  FakeWindows none;
  // The veto holds even when there is no window to hide, as it follows from the flag.
  EXPECT_TRUE(zelvo::host::handle_close_request(flag, true, none));
}

TEST_F(WindowLifecycleTest, QuietStartStaysHiddenWithATrayAndMinimizedWithout) {
  struct Case {
    bool quiet, tray_host;
    std::vector<std::string> calls;
  };
  // A quiet start matters only when it is asked for. With a tray nothing is called and the window
  // stays hidden. Without one it has to be reachable, and minimize comes before show so that it
  // first appears minimized.
  const Case cases[] = {
      {false, true, kBroughtForward},
      {false, false, kBroughtForward},
      {true, true, {}},
      {true, false, {"minimize", "show"}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    window_.calls.clear();
    zelvo::host::show_main_window_at_start(windows_, cases[i].quiet, cases[i].tray_host);
    EXPECT_EQ(window_.calls, cases[i].calls) << "case " << i;
  }
}

TEST_F(WindowLifecycleTest, TrayMenuShowsOrQuitsAndIgnoresOtherIds) {
  zelvo::host::handle_tray_menu_item("show", windows_, loop_);
  EXPECT_EQ(window_.calls, kBroughtForward);
  EXPECT_TRUE(loop_.exit_requests.empty());

  window_.calls.clear();
  // Ids are matched exactly, so "Show" and "QUIT" do nothing, and neither does the unknown "hide".
  for (const char* id : {"", "Show", "QUIT", "hide"}) zelvo::host::handle_tray_menu_item(id, windows_, loop_);
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_TRUE(loop_.exit_requests.empty());

  // Quit asks the event loop directly for exit code 0. It doesn't close the window, so the flag
  // that vetoes a close can't hold it back.
  zelvo::host::handle_tray_menu_item("quit", windows_, loop_);
  EXPECT_EQ(loop_.exit_requests, std::vector<int>{0});
  EXPECT_TRUE(window_.calls.empty()) << "quit went through the window";
}

TEST_F(WindowLifecycleTest, OnlyALeftClickReleaseOnTheIconBringsTheWindowForward) {
  struct Case {
    TrayPointerKind kind;
    TrayButton button;
    TrayButtonState state;
    bool shows;
  };
  // A click is reported as a press and a release; acting on the release alone brings the window
  // forward once per click. The first row differs from each of the next four in just one field.
  const Case cases[] = {
      {TrayPointerKind::Click, TrayButton::Left, TrayButtonState::Up, true},
      {TrayPointerKind::Click, TrayButton::Left, TrayButtonState::Down, false},
      {TrayPointerKind::Click, TrayButton::Right, TrayButtonState::Up, false},
      {TrayPointerKind::Click, TrayButton::Middle, TrayButtonState::Up, false},
      {TrayPointerKind::DoubleClick, TrayButton::Left, TrayButtonState::Up, false},
      {TrayPointerKind::Enter, TrayButton::None, TrayButtonState::Up, false},
      {TrayPointerKind::Move, TrayButton::None, TrayButtonState::Up, false},
      {TrayPointerKind::Leave, TrayButton::None, TrayButtonState::Up, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    window_.calls.clear();
    zelvo::host::handle_tray_pointer_event({cases[i].kind, cases[i].button, cases[i].state}, windows_);
    // The empty vector is spelled out because both branches of the conditional need the same type.
    EXPECT_EQ(window_.calls, cases[i].shows ? kBroughtForward : std::vector<std::string>{}) << "case " << i;
  }
}

}  // namespace
