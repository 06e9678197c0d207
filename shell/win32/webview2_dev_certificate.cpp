/*
 * Answers two questions by comparing text alone: whether a URL points at the one loopback host
 * over https, and whether two PEM texts carry the same certificate body. The Base64 is neither
 * decoded nor checked for structure.
 */
#include "shell/win32/webview2_dev_certificate.h"

#include <string>

#include "shell/win32/ascii_lower.h"

namespace zelvo::win32 {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

// The Base64 body of the first certificate block, white space removed; empty when malformed.
std::string certificate_body(std::string_view pem) {
  const auto begin = pem.find(kBegin);
  if (begin == pem.npos) return {};
  const auto start = begin + kBegin.size();
  // Searching from `start` skips an end marker that stands before the begin marker.
  const auto end = pem.find(kEnd, start);
  if (end == pem.npos) return {};
  std::string body;
  for (const char c : pem.substr(start, end - start)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // One foreign character voids the whole body, not just itself.
    if (!is_base64_char(c)) return {};
    body += c;
  }
  return body;
}

}  // namespace

bool is_loopback_https_url(std::string_view url) {
  constexpr std::string_view prefix = "https://127.0.0.1";
  if (url.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(url[i]) != prefix[i]) return false;
  }
  std::string_view rest = url.substr(prefix.size());
  if (!rest.empty() && rest.front() == ':') {
    rest.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 5) return false;
    rest.remove_prefix(digits);
  }
  // What is left must end the authority: after the prefix, ".example/" fails here, and ":1@host/"
  // leaves "@host/" and fails too.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool same_pem_certificate(std::string_view a, std::string_view b) {
  const std::string first = certificate_body(a);
  // Malformed texts give an empty body, so without the first test two of them would count as
  // equal.
  return !first.empty() && first == certificate_body(b);
}

}  // namespace zelvo::win32
