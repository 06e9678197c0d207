// Finds a proxy that a VPN client already running on this computer offers on its usual loopback
// port, so a user whose own client runs can reach the service through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/proxy_address.h"
#include "shell/network_proxy.h"

namespace zelvo::host {

// The ports the common clients open by default, in the order they are tried: Hiddify's mixed port,
// v2rayN's SOCKS port (mixed since 7.x) and its older HTTP port, Clash's mixed and SOCKS ports, Clash Verge Rev's mixed
// port, NekoRay/NekoBox (sing-box) mixed, Shadowsocks' SOCKS, Tor's SOCKS (daemon and browser).
inline constexpr std::uint16_t kUsualLocalProxyPorts[] = {12334, 10808, 10809, 7890, 7891,
                                                          7897,  2080,  1080,  9050, 9150};

// Where the found proxy must open a tunnel to.
struct ProbeTarget {
  std::string host;
  std::uint16_t port = 443;
};

// The host and port of an https origin ("https://host[:port]"), or nothing.
std::optional<ProbeTarget> probe_target_of_origin(std::string_view origin);

// "p1,p2,…" as ports; nothing when any part is not a port from 1 to 65535.
std::optional<std::vector<std::uint16_t>> parse_port_list(std::string_view text);

// Tries each port in turn: SOCKS5 first (no authentication, then a CONNECT to `target` answered with
// success), else HTTP (a CONNECT to `target` answered "HTTP/1.x 2xx"). The first port whose proxy
// opens the tunnel wins: "socks5://127.0.0.1:<port>" or "http://127.0.0.1:<port>". Blocks for at most
// about `wait` per step of each port that accepts a connection; call it off the main thread.
std::optional<ProxyAddress> find_local_proxy(shell::LoopbackConnector& connector,
                                             const std::vector<std::uint16_t>& ports, const ProbeTarget& target,
                                             std::chrono::milliseconds wait);

}  // namespace zelvo::host
