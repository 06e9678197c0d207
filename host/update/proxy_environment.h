// The proxy an https download uses, as the environment asks for it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zelvo::host::update {

struct ProxySettings {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts reached directly even with a proxy; empty: none
};

// The proxy for one download URL as the program chooses it; nothing leaves it to the environment.
using ProxyLookup = std::function<std::optional<ProxySettings>(const std::string& url)>;

// HTTPS_PROXY, else ALL_PROXY, and NO_PROXY, each in lower case first and then upper case. HTTP_PROXY
// is for http targets only and the download never has one. Unset or empty variables mean no proxy.
ProxySettings proxy_settings_for_https();

}  // namespace zelvo::host::update
