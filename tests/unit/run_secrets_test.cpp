#include "host/run_secrets.h"

#include <gtest/gtest.h>

#include "shell/linux/posix_random_source.h"

namespace {

TEST(RunKeyTest, IsSixtyFourHexDigitsAndNewEachTime) {
  zelvo::shell::posix::PosixRandomSource random;
  const auto first = zelvo::host::make_run_key(random);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*first, *zelvo::host::make_run_key(random));
}

TEST(RunKeyTest, AFailingRandomSourceGivesNoKey) {
  struct Failing : zelvo::shell::RandomSource {
    zelvo::Result<void> fill(std::span<unsigned char>) override { return zelvo::failure("no entropy"); }
  } failing;
  const auto key = zelvo::host::make_run_key(failing);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), "the run key could not be made: no entropy");
}

}  // namespace
