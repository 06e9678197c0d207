/*
 * Checks and takes apart a proxy address, and supplies the port parser. parse_proxy_address trims
 * the text, then splits off the scheme, a trailing slash, and the host and port, refusing at the
 * first part that does not fit. Brackets decide which of the two host checks applies. The checks
 * concern spelling only: nothing is resolved or connected to.
 */
#include "host/proxy_address.h"

#include <algorithm>
#include <charconv>

#include "hosting/ascii_text.h"

namespace zelvo::host {
namespace {

constexpr std::size_t kMaxHostBytes = 253;

// Gives each refusal in parse_proxy_address the same prefix and error kind.
Failure refused(const std::string& why) { return failure("proxy refused: " + why, ErrorKind::proxy_refused); }

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = hosting::ascii_lower(c);
  return out;
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Dot-separated labels of letters, digits and inner hyphens (IPv4 addresses pass as such too).
bool valid_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostBytes) return false;
  std::size_t start = 0;
  // The `<=` gives a final dot its empty label: for "a." start becomes 2, equal to the size, and
  // the empty label is refused. For "a" start passes the size and the loop ends.
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; })) return false;
    start = dot + 1;
  }
  return true;
}

bool valid_ipv6_literal(std::string_view inside) {
  if (inside.size() < 2 || inside.size() > 45) return false;
  return std::all_of(inside.begin(), inside.end(),
                     [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                              c == '.';
                     }) &&
         inside.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so `end` must reach the end of the
  // text: "80a" fails there and "+80" at once. "70000" parses but is out of range, and "0080"
  // gives 80.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string ProxyAddress::url() const { return scheme + "://" + host + ":" + std::to_string(port); }

Result<ProxyAddress> parse_proxy_address(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return refused("the address is empty");
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos)
    return refused("write the address as socks5://host:port or http://host:port");
  ProxyAddress address;
  address.scheme = lower(text.substr(0, separator));
  if (address.scheme != "socks5" && address.scheme != "http")
    return refused("only socks5:// and http:// proxies can be used");
  std::string_view rest = text.substr(separator + 3);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  // Comes before the split at the colon; "user:pw@host:80" would otherwise be refused as a bad
  // host name.
  if (rest.find('@') != std::string_view::npos) return refused("a user name or password is not kept");
  if (rest.find_first_of("/?#") != std::string_view::npos)
    return refused("the address has more than a host and a port");
  const std::size_t colon = rest.rfind(':');
  const std::size_t bracket = rest.rfind(']');
  // A colon before the closing bracket is part of the IPv6 address: "[::1]" lacks a port, while
  // "[::1]:1080" splits into "[::1]" and "1080".
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return refused("the address needs a port (host:port)");
  const std::string_view host = rest.substr(0, colon);
  const std::string_view port = rest.substr(colon + 1);
  const std::optional<std::uint16_t> port_number = parse_port(port);
  if (!port_number) return refused("the port must be a number from 1 to 65535");
  const bool bracketed = host.starts_with('[') && host.ends_with(']');
  if (bracketed ? !valid_ipv6_literal(host.substr(1, host.size() - 2)) : !valid_host_name(host))
    return refused("the host is not a valid name or address");
  // Brackets stay in the host, so url() can join it to the port unchanged. Lower case lets two
  // spellings of one name compare equal.
  address.host = lower(host);
  address.port = *port_number;
  return address;
}

}  // namespace zelvo::host
