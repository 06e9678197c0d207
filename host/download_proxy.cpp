#include "host/download_proxy.h"

namespace zelvo::host {

std::string proxy_for_download(const std::string& proxy_url) {
  constexpr std::string_view kSocks5 = "socks5://";
  if (proxy_url.starts_with(kSocks5)) return "socks5h://" + proxy_url.substr(kSocks5.size());
  return proxy_url;
}

update::ProxyLookup download_proxy_lookup(const ServiceProxySetting& setting, shell::SystemProxy* system) {
  return [&setting, system](const std::string& url) -> std::optional<update::ProxySettings> {
    if (const std::optional<ProxyAddress> chosen = setting.current())
      return update::ProxySettings{.proxy = proxy_for_download(chosen->url()), .no_proxy = {}};
    if (!system) return std::nullopt;
    const Result<std::string> found = system->proxy_for_url(url);
    if (!found) return std::nullopt;
    return update::ProxySettings{.proxy = proxy_for_download(*found), .no_proxy = {}};
  };
}

}  // namespace zelvo::host
