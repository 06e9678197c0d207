#include "host/update/release_version.h"

#include <algorithm>

namespace zelvo::host::update {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

int compare_numbers(unsigned long long a, unsigned long long b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compare_pre_release_part(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Leading zeros aside, a longer run of digits is the larger number.
    const auto trimmed = [](const std::string& s) {
      return std::string_view(s).substr(std::min(s.find_first_not_of('0'), s.size()));
    };
    const auto ta = trimmed(a);
    const auto tb = trimmed(b);
    if (ta.size() != tb.size()) return ta.size() < tb.size() ? -1 : 1;
    return ta.compare(tb) < 0 ? -1 : (ta.compare(tb) > 0 ? 1 : 0);
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  const auto dash = text.find('-');
  const std::string_view core = text.substr(0, dash);
  ReleaseVersion version;
  for (const std::string_view piece : split(core, '.')) {
    if (!is_digits(piece) || piece.size() > 9) return std::nullopt;
    unsigned long long value = 0;
    for (const char c : piece) value = value * 10 + static_cast<unsigned>(c - '0');
    version.numbers.push_back(value);
  }
  if (dash != std::string_view::npos) {
    for (const std::string_view part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  const size_t positions = std::max(a.numbers.size(), b.numbers.size());
  for (size_t i = 0; i < positions; ++i) {
    const unsigned long long x = i < a.numbers.size() ? a.numbers[i] : 0;
    const unsigned long long y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (const int order = compare_numbers(x, y); order != 0) return order;
  }
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  const size_t parts = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < parts; ++i) {
    if (const int order = compare_pre_release_part(a.pre_release[i], b.pre_release[i]); order != 0) return order;
  }
  return compare_numbers(a.pre_release.size(), b.pre_release.size());
}

}  // namespace zelvo::host::update
