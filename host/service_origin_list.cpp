/*
 * Parses the origin list statement strictly from front to back and stops with a reason at the
 * first deviation. The reader consumes a shrinking view of the text, and an origin must also pass
 * the plain-origin check, which refuses upper-case letters and ports with leading zeros so that
 * such variants cannot slip past the duplicate comparison. No signature is checked here: success
 * speaks only for the form and the product.
 */
#include "host/service_origin_list.h"

#include <algorithm>
#include <charconv>

namespace zelvo::host {
namespace {

// Takes the next line (without its "\n") from `rest`; false when no complete line is left.
bool next_line(std::string_view& rest, std::string_view& line) {
  // Text after the last line break is not handed out, so a statement cut off in mid-line is
  // refused instead of being read short.
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

bool is_host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A shown part of outside text: printable ASCII only, cut short.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 80)) out += (c >= ' ' && c < 0x7f) ? c : '?';
  return out;
}

}  // namespace

bool is_plain_https_origin(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return false;
  std::string_view rest = text.substr(scheme.size());
  std::string_view host = rest;
  std::string_view port;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    // The shortest form let through is like "[::]", with the closing bracket at index 3; "[:]" has
    // it at 2 and is refused.
    if (close == std::string_view::npos || close < 3) return false;
    if (!std::all_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(close),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'; }))
      return false;
    host = rest.substr(0, close + 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    port = rest.empty() ? rest : rest.substr(1);
    if (!rest.empty() && port.empty()) return false;
  } else {
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      if (port.empty()) return false;
    }
    // Lower case only: an origin has one spelling, as the web view writes it.
    if (host.empty() || host.front() == '.' || host.back() == '.' ||
        !std::all_of(host.begin(), host.end(), is_host_char))
      return false;
  }
  // Empty here means that no port was written, since a bare trailing colon was refused above.
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole rest must be digits: for "443/x" parsing stops at the slash, short of the end, and
    // the origin is refused. This is also what catches a second colon. "0443" and "65536" fail
    // too.
    if (error != std::errc{} || end != port.data() + port.size() || port.front() == '0' || value == 0 || value > 65535)
      return false;
  }
  return true;
}

Result<ServiceOriginList> read_origin_statement(std::string_view statement, std::string_view product) {
  std::string_view rest = statement;
  std::string_view line;
  if (!next_line(rest, line) || line != "zelvo-vpn-origins 1") return failure("not an origin list statement");
  if (!next_line(rest, line) || !line.starts_with("product ")) return failure("the statement names no product");
  if (line.substr(8) != product) return failure("the list is for another product: " + shown(line.substr(8)));
  ServiceOriginList list;
  if (!next_line(rest, line) || !line.starts_with("issued ")) return failure("the statement has no issue time");
  const std::string_view issued = line.substr(7);
  const auto [end, error] = std::from_chars(issued.data(), issued.data() + issued.size(), list.issued);
  // "0" passes and "007" does not; a number too large for 64 bits sets `error`.
  if (issued.empty() || error != std::errc{} || end != issued.data() + issued.size() ||
      (issued.size() > 1 && issued.front() == '0'))
    return failure("the issue time is not a number of seconds");
  while (!rest.empty()) {
    if (!next_line(rest, line)) return failure("the statement does not end with a line break");
    // A blank line ends up here too, as does a second "product" or "issued" line.
    if (!line.starts_with("origin ")) return failure("the statement has a line it does not know: " + shown(line));
    const std::string_view origin = line.substr(7);
    if (!origin.starts_with("https://")) return failure("an origin is not https: " + shown(origin));
    if (!is_plain_https_origin(origin))
      return failure("an origin is not a plain https origin (path, query, credentials or odd spelling): " +
                     shown(origin));
    if (std::find(list.origins.begin(), list.origins.end(), origin) != list.origins.end())
      return failure("an origin is listed twice: " + shown(origin));
    list.origins.emplace_back(origin);
    // Checked after the append, so it is the ninth origin that fails the statement.
    if (list.origins.size() > kMaxListedOrigins)
      return failure("more than " + std::to_string(kMaxListedOrigins) + " origins");
  }
  if (list.origins.empty()) return failure("the list names no origin");
  return list;
}

}  // namespace zelvo::host
