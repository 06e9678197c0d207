/*
 * Checks how a declared window size is reduced to the space a screen offers, in logical pixels.
 * The room is a work area and a frame; the frame is taken off the work area, then size and minimum
 * size are limited to what is left. fit_window_to_room works on bare sizes, and fitted_declaration
 * applies the same to a full window declaration.
 */
#include "host/window_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "hosting/app_config.h"

namespace {

using zelvo::host::fit_window_to_room;
using zelvo::host::WindowSizes;
using zelvo::shell::WindowRoom;

bool same_sizes(const WindowSizes& a, const WindowSizes& b) {
  return a.width == b.width && a.height == b.height && a.min_width == b.min_width && a.min_height == b.min_height;
}

// Used for failure messages, for example "640x389 min 540x389".
std::string text(const WindowSizes& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " min " + std::to_string(s.min_width) + "x" +
         std::to_string(s.min_height);
}

TEST(WindowFit, TheDeclaredWindowIsFittedToTheWorkAreaLessTheFrame) {
  const WindowSizes declared{900, 680, 540, 480};
  struct Case {
    const char* what;
    WindowRoom room;
    WindowSizes expected;
  };
  // Each axis is fitted by itself. At 1.25x the width 1093 - 13 = 1080 leaves 900 alone, while the
  // height becomes 576 - 31 = 545. At 1.5x, 521x370 lies below the declared minimum, so the
  // minimum drops to it. A height of 90 - 37 = 53 is raised to the floor of 200.
  const Case cases[] = {
      {"1920x1080 at 1x, a 40 px taskbar: room to spare", {{1920, 1040}, {16, 39}}, declared},
      // 1280x900 at 2x is 640x450 logical; a 24 px panel and a 37 px title bar leave 389.
      {"1280x900 at 2x with a panel", {{640, 426}, {0, 37}}, {640, 389, 540, 389}},
      {"1366x768 at 1x, a 48 px taskbar", {{1366, 720}, {16, 39}}, {900, 680, 540, 480}},
      {"1366x768 at 1.25x", {{1093, 576}, {13, 31}}, {900, 545, 540, 480}},
      {"1024x600 netbook", {{1024, 576}, {0, 37}}, {900, 539, 540, 480}},
      {"800x600 at 1.5x: the minimum follows the size down", {{533, 400}, {12, 30}}, {521, 370, 521, 370}},
      {"a work area smaller than any usable window keeps the smallest", {{120, 90}, {0, 37}}, {200, 200, 200, 200}},
      {"no work area reported: the declaration as it is", {{0, 0}, {16, 39}}, declared},
      {"a negative frame counts as none", {{640, 426}, {-5, -5}}, {640, 426, 540, 426}},
  };
  for (const Case& c : cases) {
    const WindowSizes fitted = fit_window_to_room(declared, c.room);
    EXPECT_TRUE(same_sizes(fitted, c.expected)) << c.what << ": got " << text(fitted);
    // A minimum above the size would contradict it, so this must hold in every case, including the
    // floor.
    EXPECT_LE(fitted.min_width, fitted.width) << c.what;
    EXPECT_LE(fitted.min_height, fitted.height) << c.what;
  }
}

TEST(WindowFit, TheDeclarationKeepsItsOtherFieldsAndStaysWithoutARoom) {
  const auto& main = zelvo::hosting::kMainWindow;
  const auto unchanged = zelvo::host::fitted_declaration(main, std::nullopt);
  EXPECT_EQ(unchanged.width, main.width);
  EXPECT_EQ(unchanged.min_height, main.min_height);
  // The height left is 426 - 37 = 389, which limits both the height and the minimum height.
  const auto fitted = zelvo::host::fitted_declaration(main, WindowRoom{{640, 426}, {0, 37}});
  EXPECT_EQ(fitted.height, 389);
  EXPECT_EQ(fitted.min_height, 389);
  // The title is a C string, so its text is compared and not its address.
  EXPECT_STREQ(fitted.title, main.title);
  EXPECT_EQ(fitted.background_rgb, main.background_rgb);
  EXPECT_EQ(fitted.visible, main.visible);
}

}  // namespace
