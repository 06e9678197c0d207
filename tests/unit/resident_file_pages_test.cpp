// Dropping the resident pages of the loaded objects' read-only segments: the pages go (the process's
// resident size for them falls), what they hold reads back the same afterwards, and what the
// program wrote (its writable data, the relocated constants) is untouched.
#include "shell/linux/resident_file_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kSize = 192 * 1024;  // within the compiler's constexpr loop limit

constexpr std::array<unsigned char, kSize> make_pattern() {
  std::array<unsigned char, kSize> bytes{};
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + i / 4096) & 0xFF);
  return bytes;
}
// In the program's read-only segment, straight from the file.
constexpr std::array<unsigned char, kSize> kPattern = make_pattern();
// Relocated at load time: the pointers are written into a segment made read-only afterwards.
const char* const kNames[] = {"first", "second", "third"};
// Written by the program.
std::array<unsigned char, kSize> written{};

// The resident kilobytes of the mapping that holds `address`, from /proc/self/smaps.
long resident_kib_at(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(' ') != std::string::npos &&
        line.find('-') < line.find(' ')) {
      inside = begin <= target && target < end;
      continue;
    }
    long kib = 0;
    if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) return kib;
  }
  return -1;
}

unsigned long sum(const unsigned char* bytes) {
  unsigned long total = 0;
  for (std::size_t i = 0; i < kSize; i += 64) total += static_cast<const volatile unsigned char*>(bytes)[i];
  return total;
}

TEST(ResidentFilePages, ReadOnlySegmentsLeaveMemoryAndReadBackTheSameWhatTheProgramWroteStays) {
  for (std::size_t i = 0; i < kSize; ++i) written[i] = static_cast<unsigned char>(i * 7);
  const unsigned long pattern_sum = sum(kPattern.data());
  const long before = resident_kib_at(kPattern.data());
  ASSERT_GT(before, static_cast<long>(kSize / 1024) / 2) << "the constants were just read";

  EXPECT_GT(zelvo::shell::posix::drop_clean_file_pages(), kSize);
  const long after = resident_kib_at(kPattern.data());
  EXPECT_LT(after, before - static_cast<long>(kSize / 1024) / 2) << "before " << before << " KiB, after " << after;

  // Read again: the file's own bytes come back; the written and relocated data never left.
  EXPECT_EQ(sum(kPattern.data()), pattern_sum);
  EXPECT_EQ(std::memcmp(kPattern.data(), make_pattern().data(), kSize), 0);
  for (std::size_t i = 0; i < kSize; i += 4093) ASSERT_EQ(written[i], static_cast<unsigned char>(i * 7)) << i;
  EXPECT_STREQ(kNames[0], "first");
  EXPECT_STREQ(kNames[2], "third");
  // Twice in a row is as harmless.
  zelvo::shell::posix::drop_clean_file_pages();
  EXPECT_EQ(sum(kPattern.data()), pattern_sum);
}

}  // namespace
