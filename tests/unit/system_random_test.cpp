/*
 * Checks that a run key is 64 lower-case hex digits and that two successive calls give different
 * keys.
 */
#include "shell/posix/system_random.h"

#include <gtest/gtest.h>

namespace {

TEST(RunKeyTest, IsSixtyFourHexDigitsAndNewEachTime) {
  const std::string first = zelvo::shell::posix::make_run_key();
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, zelvo::shell::posix::make_run_key());
}

}  // namespace
