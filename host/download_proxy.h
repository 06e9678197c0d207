// Which proxy the update download takes: the same the web view uses, the user's choice first, else
// the system's.
#pragma once

#include <string>

#include "host/service_proxy_setting.h"
#include "host/update/proxy_environment.h"
#include "shell/network_proxy.h"

namespace zelvo::host {

// The user's proxy (a SOCKS5 proxy resolving host names itself, as the web view's does), else the
// system's answer for `url` ("" meaning direct), else nothing: the downloader then reads the
// environment. `system` may be null. The lookup may block on the system's resolver: it runs on the
// download's thread. Both must outlive it.
update::ProxyLookup download_proxy_lookup(const ServiceProxySetting& setting, shell::SystemProxy* system);

// The proxy URL as the downloader (libcurl) takes it: "socks5://" becomes "socks5h://" so that the
// proxy, not this computer's resolver, looks the service's name up.
std::string proxy_for_download(const std::string& proxy_url);

}  // namespace zelvo::host
