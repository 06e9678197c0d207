// The proxy address a user may choose for reaching the service: "socks5://host:port" or
// "http://host:port", nothing more (no user name or password, no path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::host {

struct ProxyAddress {
  std::string scheme;  // "socks5" or "http"
  std::string host;    // a name, an IPv4 address, or an IPv6 address in brackets
  std::uint16_t port = 0;

  // "<scheme>://<host>:<port>".
  std::string url() const;
  bool operator==(const ProxyAddress&) const = default;
};

// A TCP port written as decimal digits alone, 1 to 65535; nothing for anything else.
std::optional<std::uint16_t> parse_port(std::string_view text);

// Reads `text` (spaces around it ignored, the scheme in any case, one trailing "/" allowed).
// Anything else fails with ErrorKind::proxy_refused and a text beginning "proxy refused: ".
Result<ProxyAddress> parse_proxy_address(std::string_view text);

}  // namespace zelvo::host
