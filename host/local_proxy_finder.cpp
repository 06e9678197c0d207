/*
 * Probes loopback ports for a proxy that opens a tunnel to a target, not merely one that accepts
 * connections. find_local_proxy tries a SOCKS5 and then an HTTP exchange on each port, and both
 * collect their answers through read_answer with their own test for completeness. The two parsers
 * turn an origin and a port list into input for that search.
 */
#include "host/local_proxy_finder.h"

namespace zelvo::host {
namespace {

// Reads until `enough` says the answer is complete, the peer closes, or `wait` passes.
std::optional<std::string> read_answer(shell::LoopbackConnection& connection, std::chrono::milliseconds wait,
                                       bool (*enough)(const std::string&)) {
  std::string answer;
  while (!enough(answer)) {
    const Result<std::string> piece = connection.receive(1024, wait);
    // An answer cut short is dropped whole, so callers index only into text that passed `enough`.
    // Each receive gets the full `wait` again, so a slow trickle can last longer than one `wait`.
    if (!piece || piece->empty()) return std::nullopt;
    answer += *piece;
    // Stops a peer that keeps sending without completing an answer. It comes before the next
    // `enough`, so a complete answer above 8192 bytes fails too.
    if (answer.size() > 8192) return std::nullopt;
  }
  return answer;
}

bool socks_greeting_done(const std::string& answer) { return answer.size() >= 2; }

// A SOCKS5 reply: VER REP RSV ATYP, then the bound address (by its type) and port.
bool socks_reply_done(const std::string& answer) {
  // Five bytes reach answer[4], which holds the length when the address is a name.
  if (answer.size() < 5) return false;
  const auto type = static_cast<unsigned char>(answer[3]);
  // Type 1 is IPv4, type 4 is IPv6, and anything else is read as a name behind its length byte. A
  // 9-byte name gives 1 + 9 = 10, so the reply is complete at 4 + 10 + 2 = 16 bytes.
  const std::size_t address = type == 1 ? 4 : type == 4 ? 16 : 1 + static_cast<unsigned char>(answer[4]);
  return answer.size() >= 4 + address + 2;
}

bool http_head_done(const std::string& answer) { return answer.find("\r\n\r\n") != std::string::npos; }

bool speaks_socks5(shell::LoopbackConnector& connector, std::uint16_t port, const ProbeTarget& target,
                   std::chrono::milliseconds wait) {
  auto connection = connector.connect(port, wait);
  if (!connection) return false;
  shell::LoopbackConnection& link = **connection;
  // The explicit length keeps the final zero byte, at which a plain C string would end.
  if (!link.send(std::string("\x05\x01\x00", 3))) return false;
  const auto greeting = read_answer(link, wait, socks_greeting_done);
  if (!greeting || (*greeting)[0] != 0x05 || (*greeting)[1] != 0x00) return false;
  std::string request("\x05\x01\x00\x03", 4);
  // The length has one byte, so the host may have at most 255; probe_target_of_origin keeps to
  // that.
  request.push_back(static_cast<char>(target.host.size()));
  request += target.host;
  // The port goes high byte first: 443 is sent as 0x01, 0xBB.
  request.push_back(static_cast<char>(target.port >> 8));
  request.push_back(static_cast<char>(target.port & 0xff));
  if (!link.send(request)) return false;
  const auto reply = read_answer(link, wait, socks_reply_done);
  return reply && (*reply)[0] == 0x05 && (*reply)[1] == 0x00;
}

bool speaks_http_connect(shell::LoopbackConnector& connector, std::uint16_t port, const ProbeTarget& target,
                         std::chrono::milliseconds wait) {
  auto connection = connector.connect(port, wait);
  if (!connection) return false;
  shell::LoopbackConnection& link = **connection;
  const std::string authority = target.host + ":" + std::to_string(target.port);
  if (!link.send("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n")) return false;
  const auto head = read_answer(link, wait, http_head_done);
  // "HTTP/1.x 2xx "
  return head && head->size() >= 13 && head->starts_with("HTTP/1.") && (*head)[8] == ' ' && (*head)[9] == '2';
}

}  // namespace

std::optional<ProbeTarget> probe_target_of_origin(std::string_view origin) {
  constexpr std::string_view kHttps = "https://";
  if (!origin.starts_with(kHttps)) return std::nullopt;
  std::string_view authority = origin.substr(kHttps.size());
  authority = authority.substr(0, authority.find('/'));
  ProbeTarget target;
  const std::size_t colon = authority.rfind(':');
  const std::size_t bracket = authority.rfind(']');
  // A colon before the closing bracket belongs to an IPv6 address: "[::1]" keeps port 443, while
  // "[::1]:8443" gives 8443.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    const auto port = parse_port(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    target.port = *port;
    authority = authority.substr(0, colon);
  }
  if (authority.starts_with('[') && authority.ends_with(']')) authority = authority.substr(1, authority.size() - 2);
  if (authority.empty() || authority.size() > 255) return std::nullopt;
  target.host = std::string(authority);
  return target;
}

std::optional<std::vector<std::uint16_t>> parse_port_list(std::string_view text) {
  std::vector<std::uint16_t> ports;
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a comma, substr takes all that is left, and this is the last part.
    const auto port = parse_port(text.substr(0, comma));
    if (!port) return std::nullopt;  // an empty part too ("", "80,", ",80")
    ports.push_back(*port);
    if (comma == std::string_view::npos) return ports;
    text.remove_prefix(comma + 1);
  }
}

std::optional<ProxyAddress> find_local_proxy(shell::LoopbackConnector& connector,
                                             const std::vector<std::uint16_t>& ports, const ProbeTarget& target,
                                             std::chrono::milliseconds wait) {
  for (const std::uint16_t port : ports) {
    if (speaks_socks5(connector, port, target, wait)) return ProxyAddress{"socks5", "127.0.0.1", port};
    // This probe makes its own connection, since the SOCKS5 bytes already sent would spoil an HTTP
    // request on the first one.
    if (speaks_http_connect(connector, port, target, wait)) return ProxyAddress{"http", "127.0.0.1", port};
  }
  return std::nullopt;
}

}  // namespace zelvo::host
