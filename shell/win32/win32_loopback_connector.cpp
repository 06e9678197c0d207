/*
 * Opens TCP connections to the local machine and exchanges bytes over them with time limits. The
 * connector starts Winsock, and connect() hands a non-blocking socket to a connection object that
 * owns it from then on. Connecting, sending and receiving all wait through wait_for(), and its
 * error code reaches the caller through socket_failure().
 */
#include "shell/win32/win32_socket.h"
// Winsock first (above).
#include "shell/win32/win32_loopback_connector.h"

#include <utility>

#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

// Reads the thread's last Winsock error, so it must run before another Winsock call can replace
// it.
Failure socket_failure(const char* step) {
  return failure(std::string(step) + ": " + system_error_text(static_cast<DWORD>(WSAGetLastError())));
}

// Waits until `socket` can be written (`write`) or read; false on a time-out or an error.
bool wait_for(SOCKET socket, bool write, std::chrono::milliseconds wait) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(socket, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  // Windows reports a failed non-blocking connect in the exception set, not the write set; without
  // it a refused connection would look like a time-out.
  FD_SET(socket, &failed);
  // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval limit{static_cast<long>(wait.count() / 1000), static_cast<long>(wait.count() % 1000 * 1000)};
  const int count = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
  // select() sets no error on a time-out, so one is set for socket_failure() to report.
  if (count == 0) WSASetLastError(WSAETIMEDOUT);
  return count > 0 && FD_ISSET(socket, &ready) && !FD_ISSET(socket, &failed);
}

class Win32LoopbackConnection final : public shell::LoopbackConnection {
 public:
  explicit Win32LoopbackConnection(OwnedSocket socket) : socket_(std::move(socket)) {}

  Result<void> send(std::string_view bytes) override {
    while (!bytes.empty()) {
      // May take only part of the bytes; the loop sends the rest. The two seconds below limit each
      // wait for buffer space, not the whole send.
      const int sent = ::send(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
      if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        if (!wait_for(socket_.get(), true, std::chrono::seconds(2))) return socket_failure("send");
        continue;
      }
      if (sent == SOCKET_ERROR) return socket_failure("send");
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return success();
  }

  Result<std::string> receive(std::size_t max_bytes, std::chrono::milliseconds wait) override {
    if (!wait_for(socket_.get(), false, wait)) return socket_failure("receive");
    std::string bytes(max_bytes, '\0');
    // Returns what has arrived, up to max_bytes, which may be less than a whole message. Zero
    // means the peer closed its side, and the result is then an empty string, not a failure.
    const int got = ::recv(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (got == SOCKET_ERROR) return socket_failure("receive");
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  OwnedSocket socket_;
};

}  // namespace

Win32LoopbackConnector::Win32LoopbackConnector() {
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// Balances the one successful WSAStartup. Connections should be gone by then, as the last cleanup
// in a process ends Winsock for its sockets.
Win32LoopbackConnector::~Win32LoopbackConnector() {
  if (started_) WSACleanup();
}

Result<std::unique_ptr<shell::LoopbackConnection>> Win32LoopbackConnector::connect(std::uint16_t port,
                                                                                   std::chrono::milliseconds wait) {
  if (!started_) return failure("Winsock is not available");
  OwnedSocket socket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket) return socket_failure("socket");
  // Set before connecting so that `wait` limits the attempt; the mode stays on for the
  // connection's later sends.
  u_long non_blocking = 1;
  if (ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return socket_failure("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return socket_failure("connect");
    if (!wait_for(socket.get(), true, wait)) return socket_failure("connect");
  }
  return std::unique_ptr<shell::LoopbackConnection>(std::make_unique<Win32LoopbackConnection>(std::move(socket)));
}

}  // namespace zelvo::win32
