// TCP connections to 127.0.0.1 through Winsock, for finding a local proxy.
#pragma once

#include "shell/network_proxy.h"

namespace zelvo::win32 {

class Win32LoopbackConnector final : public shell::LoopbackConnector {
 public:
  // Starts Winsock for the connector's life.
  Win32LoopbackConnector();
  ~Win32LoopbackConnector() override;
  Win32LoopbackConnector(const Win32LoopbackConnector&) = delete;
  Win32LoopbackConnector& operator=(const Win32LoopbackConnector&) = delete;

  Result<std::unique_ptr<shell::LoopbackConnection>> connect(std::uint16_t port,
                                                             std::chrono::milliseconds wait) override;

 private:
  bool started_ = false;
};

}  // namespace zelvo::win32
