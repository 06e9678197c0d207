/*
 * Decides whether a URL may be opened by matching it against a fixed list of wildcard patterns,
 * where one match is enough, and words the refusal.
 */
#include "hosting/link_opener.h"

#include <array>

#include "hosting/bridge_message.h"

namespace zelvo::hosting {

namespace {

constexpr std::array<std::string_view, 4> kAllowedPatterns{"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative wildcard matching with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "*ab" against "aab", the star first takes nothing, fails at the second a, then takes one a
      // and matches.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool url_in_opener_scope(std::string_view url) {
  for (auto pattern : kAllowedPatterns) {
    if (glob_matches(pattern, url)) return true;
  }
  return false;
}

std::string not_allowed_to_open_text(std::string_view url) { return "Not allowed to open url " + bounded_prefix(url); }

}  // namespace zelvo::hosting
