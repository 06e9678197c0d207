// The main window's unload timer under Wine, on a real window: hidden (behind the tray icon) for the
// delay, the window asks its web view to go; a show in between, or minimizing, keeps it; a window
// made hidden and never shown counts from its creation; a view still loading is asked again.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>

#include "shell/win32/win32_main_window.h"

namespace {

using namespace std::chrono_literals;
using zelvo::win32::Win32MainWindow;

constexpr zelvo::shell::WindowDeclaration kDeclaration{
    .label = "main",
    .title = "Zelvo VPN",
    .width = 600,
    .height = 480,
    .min_width = 540,
    .min_height = 480,
    .resizable = true,
    .decorated = true,
    .visible = true,
    .focused = true,
    .centred = true,
    .app_origin = "http://zelvo.localhost",
    .start_page = "http://zelvo.localhost/index.html",
    .background_rgb = 0x123456,
};

class MainWindowUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Win32MainWindow::create(kDeclaration, {});
    ASSERT_TRUE(made.ok()) << made.error();
    window_ = std::move(*made);
    window_->events().unload_due = [this] {
      ++asked_;
      return asked_ > refusals_;
    };
    window_->events().visibility_changed = [this](bool visible) { seen_visible_.push_back(visible); };
  }

  // Runs the thread's message loop for `milliseconds`.
  static void pump(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

  std::unique_ptr<Win32MainWindow> window_;
  int asked_ = 0;
  int refusals_ = 0;  // how many first asks the view answers "not yet"
  std::vector<bool> seen_visible_;
};

TEST_F(MainWindowUnloadTest, HiddenForTheDelayTheViewIsAskedToGoOnceAndAShowBeforeCancelsIt) {
  window_->set_unloading({.after_hiding = 200ms, .after_hidden_start = 5000ms});
  window_->show();
  window_->hide();
  pump(80);
  window_->show();  // back before the delay
  pump(400);
  EXPECT_EQ(asked_, 0);

  window_->hide();
  pump(500);
  EXPECT_EQ(asked_, 1) << "asked once, not on every tick";
  window_->show();
  pump(50);
  // Minimized (a taskbar button, no tray) is not hidden: the view stays.
  window_->minimize();
  pump(400);
  EXPECT_EQ(asked_, 1);
}

TEST_F(MainWindowUnloadTest, AWindowMadeHiddenCountsFromItsCreationAndTheSettingCountsFromNow) {
  // A quiet start: never shown, the start's bound applies.
  window_->set_unloading({.after_hiding = 5000ms, .after_hidden_start = 150ms});
  pump(400);
  EXPECT_EQ(asked_, 1);

  // The user's setting changes while hidden: the new delay counts from now; off keeps the view.
  window_->show();
  window_->hide();
  window_->set_unloading({.after_hiding = std::nullopt, .after_hidden_start = std::nullopt});
  pump(300);
  EXPECT_EQ(asked_, 1);
  window_->set_unloading({.after_hiding = 150ms, .after_hidden_start = 5000ms});
  pump(400);
  EXPECT_EQ(asked_, 2);
}

TEST_F(MainWindowUnloadTest, AViewStillLoadingIsAskedAgainUntilItGoes) {
  refusals_ = 1;
  window_->set_unloading({.after_hiding = 5000ms, .after_hidden_start = 100ms});
  pump(1600);  // the ask at 100 ms, again about a second later
  EXPECT_EQ(asked_, 2);
  pump(1200);
  EXPECT_EQ(asked_, 2);
}

TEST_F(MainWindowUnloadTest, AResizeWhileHiddenDoesNotCountAsShown) {
  window_->show();
  window_->hide();
  seen_visible_.clear();
  SetWindowPos(window_->handle(), nullptr, 0, 0, 800, 700, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  pump(50);
  EXPECT_TRUE(seen_visible_.empty());
  window_->show();
  ASSERT_FALSE(seen_visible_.empty());
  EXPECT_TRUE(seen_visible_.back());
}

}  // namespace
