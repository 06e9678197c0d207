// TCP connections to 127.0.0.1 on POSIX, for finding a local proxy.
#pragma once

#include "shell/network_proxy.h"

namespace zelvo::shell::posix {

class PosixLoopbackConnector final : public LoopbackConnector {
 public:
  Result<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port, std::chrono::milliseconds wait) override;
};

}  // namespace zelvo::shell::posix
