// The proxy an https download uses, as the environment asks for it.
#pragma once

#include <string>

namespace zelvo::host::update {

struct ProxySettings {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts reached directly even with a proxy; empty: none
};

// HTTPS_PROXY, else ALL_PROXY, and NO_PROXY, each in lower case first and then upper case. HTTP_PROXY
// is for http targets only and the download never has one. Unset or empty variables mean no proxy.
ProxySettings proxy_settings_for_https();

}  // namespace zelvo::host::update
