// The system's proxy, and loopback connections for finding a local proxy.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::shell {

// The proxy the system's settings give for one URL (Linux: the desktop's settings and the
// environment through GLib's resolver; Windows: the user's Internet settings, an auto-configuration
// script and auto-detection included). May block (a script may be fetched): call it off the main thread.
class SystemProxy {
 public:
  virtual ~SystemProxy() = default;
  // "" for a direct connection, else the proxy as a URL ("http://host:port", "socks5://host:port").
  // A failure means the system cannot tell (no resolver, a script that fails).
  virtual Result<std::string> proxy_for_url(const std::string& url) = 0;
};

// One TCP connection to 127.0.0.1. Used from one thread.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;  // closes
  virtual Result<void> send(std::string_view bytes) = 0;
  // Up to `max_bytes` bytes as soon as some arrive; "" when the peer closed. Fails after `wait`.
  virtual Result<std::string> receive(std::size_t max_bytes, std::chrono::milliseconds wait) = 0;
};

class LoopbackConnector {
 public:
  virtual ~LoopbackConnector() = default;
  // Connects to 127.0.0.1:`port` within `wait`. Safe to call from any thread.
  virtual Result<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port, std::chrono::milliseconds wait) = 0;
};

}  // namespace zelvo::shell
