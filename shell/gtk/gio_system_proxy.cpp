#include "shell/gtk/gio_system_proxy.h"

#include <gio/gio.h>

#include <string_view>

#include "shell/gtk/gobject_ptr.h"

namespace zelvo::shell::gtk {
namespace {

// The proxy kinds the downloader can go through.
bool usable_proxy(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "socks5://", "socks4a://", "socks4://"})
    if (uri.starts_with(scheme)) return true;
  return false;
}

}  // namespace

Result<std::string> GioSystemProxy::proxy_for_url(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // not owned
  if (!resolver || !g_proxy_resolver_is_supported(resolver)) return failure("no proxy resolver on this system");
  GError* raw_error = nullptr;
  const GStrvPtr proxies(g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &raw_error));
  const GErrorPtr error(raw_error);
  if (!proxies) return failure(std::string("proxy lookup: ") + (error ? error->message : "no answer"));
  // The resolver lists what to try in order; the first the downloader can use is taken.
  for (gchar** entry = proxies.get(); *entry; ++entry) {
    const std::string_view uri(*entry);
    if (uri == "direct://") return std::string();
    if (usable_proxy(uri)) return std::string(uri);
  }
  return failure("proxy lookup: no proxy the download can use");
}

}  // namespace zelvo::shell::gtk
