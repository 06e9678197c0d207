// Release version texts: dotted decimal numbers, optionally followed by a pre-release part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::host::update {

// "5.1.0", "6", "5.1.0-beta.2". Build metadata ("+…") is not accepted: a statement names one build.
struct ReleaseVersion {
  std::vector<unsigned long long> numbers;  // at least one; missing trailing numbers count as 0
  std::vector<std::string> pre_release;     // empty for a release
};

// Nothing when `text` is not of the form N(.N)*(-ID(.ID)*) with N decimal (at most 9 digits) and ID
// made of letters, digits and "-".
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// Negative, zero or positive as `a` sorts before, equal to or after `b`: the numbers compare one by
// one (5.0 equals 5.0.0); with equal numbers a pre-release sorts before its release, and two
// pre-releases compare part by part (numeric parts as numbers and before text parts, text parts by
// their bytes, a shorter list of equal parts first).
int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace zelvo::host::update
