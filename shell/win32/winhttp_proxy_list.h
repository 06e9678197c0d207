// The text forms of Windows' proxy settings, read without any Windows header (so they are checked
// on every platform): a WinHTTP/Internet-settings proxy list and its bypass list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::win32 {

// The proxy a list such as "proxy:8080", "http=a:80;https=b:443;socks=c:1080" or "a:3128 b:3128"
// gives for an https URL, as a URL: the "https=" entry, else the first entry without a scheme (an
// http proxy, port 80 when none is given), else the "socks=" entry (SOCKS4, as Windows means it).
// Nothing when the list names none of these.
std::optional<std::string> proxy_url_from_list(std::string_view list);

// Whether `host` is one the bypass list ("<local>;*.corp.example;10.*", ";" or space separated,
// "*" matching any run of characters, case ignored) reaches directly. "<local>" is a name
// without a dot.
bool bypassed(std::string_view bypass_list, std::string_view host);

// The host of "scheme://[user@]host[:port]/…", in lower case; "" when there is none.
std::string url_host(std::string_view url);

}  // namespace zelvo::win32
