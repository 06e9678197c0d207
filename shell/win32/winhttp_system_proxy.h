// The system's proxy on Windows: the current user's Internet settings through WinHTTP, with the
// auto-configuration script and auto-detection (WPAD) they name.
#pragma once

#include "shell/network_proxy.h"

namespace zelvo::win32 {

class WinHttpSystemProxy final : public shell::SystemProxy {
 public:
  // Any thread; blocks while a script is fetched and run.
  Result<std::string> proxy_for_url(const std::string& url) override;
};

}  // namespace zelvo::win32
