/*
 * Decides whether a URL may go to a VPN client, answering with an empty string or the reason for
 * refusal. The scheme picks a row of kForms, the fixed text after it must match exactly, and the
 * remainder is percent-decoded and checked as the subscription URL. Nothing is rewritten: the
 * decoded copy serves the checks alone.
 */
#include "hosting/vpn_handoff.h"

#include <array>
#include <optional>

#include "hosting/url_parts.h"

namespace zelvo::hosting {
namespace {

struct HandoffForm {
  std::string_view scheme;
  std::string_view after_scheme;  // what follows "<scheme>:" up to the encoded URL
};

constexpr std::array<HandoffForm, 4> kForms = {{
    {"hiddify", "//import/"},
    {"v2rayn", "//install-config/?url="},
    {"v2rayng", "//install-config/?url="},
    {"clash", "//install-config?url="},
}};

// What encodeURIComponent leaves as it is.
bool is_left_unencoded(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes encodeURIComponent encoded, or nothing when `encoded` is not of its form.
std::optional<std::string> percent_decoded(std::string_view encoded) {
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      // Two digits must follow: "%3A" gives 3 * 16 + 10 = 58, a ':', while "%3" at the end is
      // refused.
      if (i + 2 >= encoded.size()) return std::nullopt;
      const int high = hex_value(encoded[i + 1]);
      const int low = hex_value(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (is_left_unencoded(c)) {
      decoded += c;
    } else {
      // A raw '&', '#' or '/' ends here, so no further parameter can follow the encoded URL.
      return std::nullopt;
    }
  }
  return decoded;
}

}  // namespace

std::string vpn_handoff_refusal(std::string_view url) {
  const std::string scheme = url_scheme_lower(url);
  for (const HandoffForm& form : kForms) {
    // Whole schemes are compared, so "v2rayng" does not match the "v2rayn" row.
    if (scheme != form.scheme) continue;
    const std::string_view rest = url.substr(scheme.size() + 1);
    if (!rest.starts_with(form.after_scheme)) return "not a subscription hand-off of " + scheme;
    const std::string_view encoded = rest.substr(form.after_scheme.size());
    // An encoded byte takes at most three characters, so more than 4096 * 3 = 12288 must decode to
    // over 4096 bytes; refusing here spares the decoding.
    if (encoded.size() > kMaxHandedSubscriptionBytes * 3) return "the subscription URL is too long";
    const auto subscription = percent_decoded(encoded);
    if (!subscription) return "the subscription URL is not encoded as a URL component";
    if (subscription->size() > kMaxHandedSubscriptionBytes) return "the subscription URL is too long";
    // "https://" and a host.
    if (url_scheme_lower(*subscription) != "https" || !subscription->substr(6).starts_with("//") ||
        subscription->size() == 8 || (*subscription)[8] == '/')
      return "the subscription URL is not an https URL";
    // Checked on the decoded text, where "%0A" has become a real line feed.
    for (const char c : *subscription) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) return "the subscription URL has control characters";
    }
    return {};
  }
  return "not a VPN client hand-off";
}

}  // namespace zelvo::hosting
