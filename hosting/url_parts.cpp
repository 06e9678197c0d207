/*
 * Reads the scheme and the origin off a URL by scanning its text, without decoding anything.
 * url_origin builds on url_scheme_lower, and both answer with an empty string when the form does
 * not fit.
 */
#include "hosting/url_parts.h"

namespace zelvo::hosting {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string url_scheme_lower(std::string_view url) {
  if (url.empty() || !is_alpha(url[0])) return {};
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme.push_back(to_lower(c));
  }
  return {};  // no ":"
}

std::string url_origin(std::string_view url) {
  const std::string scheme = url_scheme_lower(url);
  if (scheme.empty()) return {};
  // Lowering the case keeps the length, so scheme.size() also measures the scheme in `url`; the 1
  // is its ':'.
  std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  std::string origin = scheme;
  origin.append("://").append(authority);
  return origin;
}

}  // namespace zelvo::hosting
