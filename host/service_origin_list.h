// The service's signed origin list: the exact text
//   "zelvo-vpn-origins 1\nproduct <identifier>\nissued <unix seconds>\norigin <https origin>\n" ...
// with 1 to 8 origin lines, signed (Base64 Ed25519) with the release key. Reading its form here;
// the signature is checked where the release key's verifier lives (host/update/).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace zelvo::host {

// Every refusal's text begins with this.
inline constexpr char kOriginsRefusedPrefix[] = "origins refused: ";
inline constexpr std::size_t kMaxListedOrigins = 8;
// The list's file in the data folder: the verified statement as it was signed.
inline constexpr char kOriginListFileName[] = "service-origins.txt";

struct ServiceOriginList {
  std::uint64_t issued = 0;
  std::vector<std::string> origins;
};

// "https://host" or "https://host:port": no path, query, fragment or credentials.
bool is_plain_https_origin(std::string_view text);

// The statement's parts when it is exactly of the form above and names `product`; otherwise the
// reason (without the prefix).
Result<ServiceOriginList> read_origin_statement(std::string_view statement, std::string_view product);

}  // namespace zelvo::host
