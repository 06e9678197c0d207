// The user's choice of how the launcher reaches the service: directly (the system's proxy) or
// through a proxy of the user's, kept in the data folder between runs.
#pragma once

#include <mutex>
#include <optional>

#include "host/proxy_address.h"
#include "shell/data_files.h"

namespace zelvo::host {

inline constexpr char kServiceProxyFileName[] = "service-proxy";

class ServiceProxySetting {
 public:
  // Reads the stored choice; a missing, unreadable or malformed file means "directly" and is
  // reported through `note` (a log line), never trusted.
  ServiceProxySetting(shell::DataFiles& files, void (*note)(const std::string& line));

  // Any thread.
  std::optional<ProxyAddress> current() const;
  // Stores the choice first; the held one changes only once it is stored.
  Result<void> choose(std::optional<ProxyAddress> proxy);

 private:
  shell::DataFiles& files_;
  mutable std::mutex mutex_;
  std::optional<ProxyAddress> current_;
};

}  // namespace zelvo::host
