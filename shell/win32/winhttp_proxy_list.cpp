/*
 * Parses proxy lists, bypass lists and URLs as plain text, without any system call. Both kinds of
 * list are split by the same helper into views of the caller's text, so those views last only as
 * long as that text. A chosen proxy entry is then rewritten as a full URL, while bypass entries
 * are matched as patterns against a host such as url_host returns.
 */
#include "shell/win32/winhttp_proxy_list.h"

#include <algorithm>
#include <vector>

#include "shell/win32/ascii_lower.h"

namespace zelvo::win32 {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (start < list.size()) {
    // Without a further separator the end becomes the list's size, which takes in the last entry
    // and then stops the loop. Separators in a row give no empty entries.
    const std::size_t end = std::min(list.find_first_of("; \t", start), list.size());
    if (end > start) found.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

// "host[:port]" or "scheme://host[:port][/]" as "<scheme>://host:port".
std::string as_url(std::string_view server, std::string_view scheme, std::string_view default_port) {
  if (const std::size_t given = server.find("://"); given != std::string_view::npos) {
    scheme = server.substr(0, given);
    server.remove_prefix(given + 3);
  }
  if (server.ends_with('/')) server.remove_suffix(1);
  // A colon counts as the port's only after a closing bracket, since an IPv6 address has colons of
  // its own: "[::1]" becomes "[::1]:80" with default port 80, while "[::1]:8080" stays.
  const std::size_t colon = server.rfind(':');
  const std::size_t bracket = server.rfind(']');
  const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  return lowered(scheme) + "://" + std::string(server) + (has_port ? "" : ":" + std::string(default_port));
}

bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (glob_match(pattern.substr(1), text.substr(skip))) return true;
    return false;
  }
  return !text.empty() && ascii_lower(pattern.front()) == ascii_lower(text.front()) &&
         glob_match(pattern.substr(1), text.substr(1));
}

}  // namespace

std::optional<std::string> proxy_url_from_list(std::string_view list) {
  std::optional<std::string> plain, socks;
  for (const std::string_view entry : entries(list)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (!plain) plain = as_url(entry, "http", "80");
      continue;
    }
    const std::string scheme = lowered(entry.substr(0, equals));
    const std::string_view server = entry.substr(equals + 1);
    if (server.empty()) continue;
    if (scheme == "https") return as_url(server, "http", "80");
    if (scheme == "socks" && !socks) socks = as_url(server, "socks4", "1080");
  }
  if (plain) return plain;
  return socks;
}

bool bypassed(std::string_view bypass_list, std::string_view host) {
  for (const std::string_view entry : entries(bypass_list)) {
    if (lowered(entry) == "<local>") {
      // The colon test keeps IPv6 addresses, which have no dot either, from passing as local
      // names.
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) return true;
      continue;
    }
    std::string_view pattern = entry;
    if (const std::size_t scheme = pattern.find("://"); scheme != std::string_view::npos)
      pattern.remove_prefix(scheme + 3);
    if (glob_match(pattern, host)) return true;
  }
  return false;
}

std::string url_host(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return lowered(rest.substr(1, rest.find(']') - 1));
  return lowered(rest.substr(0, rest.find(':')));
}

}  // namespace zelvo::win32
