// The system's proxy on Linux: GLib's default proxy resolver (the desktop's proxy settings, an
// auto-configuration script through libproxy, or the environment's *_proxy variables).
#pragma once

#include "shell/network_proxy.h"

namespace zelvo::shell::gtk {

class GioSystemProxy final : public SystemProxy {
 public:
  // Any thread; blocks while the resolver looks the URL up.
  Result<std::string> proxy_for_url(const std::string& url) override;
};

}  // namespace zelvo::shell::gtk
