/*
 * Holds the proxy choice in memory and mirrors it in a small data file. The constructor loads it
 * once, falling back to no proxy when the file cannot be read or parsed; later reads copy the held
 * value under the mutex.
 */
#include "host/service_proxy_setting.h"

#include <utility>

namespace zelvo::host {
namespace {
constexpr std::size_t kMaxStoredBytes = 1024;
}

ServiceProxySetting::ServiceProxySetting(shell::DataFiles& files, void (*note)(const std::string& line))
    : files_(files) {
  const Result<std::optional<std::string>> stored = files_.read(kServiceProxyFileName, kMaxStoredBytes);
  if (!stored) {
    note("service proxy setting not read, connecting directly: " + stored.error());
    return;
  }
  // No stored text, or an empty one, is the ordinary direct choice, so no note is written.
  if (!*stored || (*stored)->empty()) return;
  Result<ProxyAddress> address = parse_proxy_address(**stored);
  if (!address) {
    note("stored service proxy ignored, connecting directly: " + address.error());
    return;
  }
  current_ = std::move(address).value();
}

std::optional<ProxyAddress> ServiceProxySetting::current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

Result<void> ServiceProxySetting::choose(std::optional<ProxyAddress> proxy) {
  const Result<void> stored =
      proxy ? files_.replace(kServiceProxyFileName, proxy->url() + "\n") : files_.remove(kServiceProxyFileName);
  if (!stored) return failure("proxy setting not saved: " + stored.error());
  // Taken only after the file work, so current() does not wait for the disk.
  const std::lock_guard lock(mutex_);
  current_ = std::move(proxy);
  return success();
}

}  // namespace zelvo::host
