#include "shell/posix/single_instance_guard.h"

#include <cerrno>
#include <cstddef>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "shell/posix/instance_frame.h"
#include "shell/posix/owned_fd.h"

namespace zelvo::shell::posix {

namespace {

using Clock = std::chrono::steady_clock;

struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// An abstract address: a leading NUL, then the name, with no terminator. Needs no file, and
// disappears with the last socket bound to it, so a crashed instance leaves nothing stale.
bool abstract_address(const std::string& name, SocketAddress& out) {
  if (name.empty() || name.size() + 1 > sizeof(out.address.sun_path)) return false;
  out.address.sun_family = AF_UNIX;
  out.address.sun_path[0] = '\0';
  name.copy(out.address.sun_path + 1, name.size());
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

int new_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_until(int fd, short events, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;  // errors and hang-ups surface in the next read or write
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_until(fd, POLLOUT, deadline)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool receive_exactly(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return false;  // the peer closed early
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_until(fd, POLLIN, deadline)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Abstract names have no file permissions: anyone on the machine can bind or connect to one, so
// both ends check that the other runs as this user.
bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof(credentials) &&
         credentials.uid == ::getuid();
}

bool connect_until(int fd, const SocketAddress& address, Clock::time_point deadline) {
  while (true) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      if (!wait_until(fd, POLLOUT, deadline)) return false;
      int error = 0;
      socklen_t length = sizeof(error);
      return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (errno != EAGAIN) return false;  // refused: bound but not listening, or gone
    // The listener's backlog is full: try again shortly.
    if (Clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 20);
  }
}

constexpr char kAcknowledgement = '\x01';

}  // namespace

std::string default_instance_socket_name(const std::string& identifier) {
  return identifier + "-sim-" + std::to_string(::getuid());
}

SocketInstanceGuard::SocketInstanceGuard(std::string name, FdWatcher watch, std::chrono::milliseconds time_limit)
    : name_(std::move(name)), watch_(std::move(watch)), time_limit_(time_limit) {}

SocketInstanceGuard::~SocketInstanceGuard() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

SocketInstanceGuard::Role SocketInstanceGuard::acquire(std::string_view payload, HandOver on_hand_over) {
  SocketAddress address;
  if (listen_fd_ >= 0) return Role::First;
  if (!abstract_address(name_, address)) return Role::RunAnyway;

  OwnedFd listener(new_socket());
  if (listener.get() < 0) return Role::RunAnyway;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
    if (::listen(listener.get(), 16) != 0) return Role::RunAnyway;
    listen_fd_ = listener.release();
    on_hand_over_ = std::move(on_hand_over);
    if (watch_) watch_(listen_fd_, [this] { handle_incoming(); });
    return Role::First;
  }
  if (errno != EADDRINUSE) return Role::RunAnyway;

  const auto deadline = Clock::now() + time_limit_;
  OwnedFd client(new_socket());
  if (client.get() < 0 || !connect_until(client.get(), address, deadline)) return Role::RunAnyway;
  // The name's holder must be this user's: the message would otherwise go to, and be acknowledged
  // by, whoever took the name first.
  if (!peer_is_this_user(client.get())) return Role::RunAnyway;
  if (payload.size() > kMaxInstancePayloadSize) return Role::RunAnyway;
  if (!send_all(client.get(), encode_instance_frame(kInstanceMessageTag, payload), deadline)) return Role::RunAnyway;
  char acknowledgement = 0;
  if (!receive_exactly(client.get(), &acknowledgement, 1, deadline) || acknowledgement != kAcknowledgement) {
    return Role::RunAnyway;
  }
  return Role::HandedOver;
}

void SocketInstanceGuard::handle_incoming() {
  if (listen_fd_ < 0) return;
  OwnedFd connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (connection.get() < 0) return;
  if (!peer_is_this_user(connection.get())) return;

  const auto deadline = Clock::now() + time_limit_;
  char header_bytes[kInstanceFrameHeaderSize];
  if (!receive_exactly(connection.get(), header_bytes, sizeof(header_bytes), deadline)) return;
  const InstanceFrameHeader header = decode_instance_frame_header(std::string_view(header_bytes, sizeof(header_bytes)));
  if (header.payload_size > kMaxInstancePayloadSize) return;
  std::string payload(header.payload_size, '\0');
  if (!receive_exactly(connection.get(), payload.data(), payload.size(), deadline)) return;

  // Another tag is acknowledged without acting, as the hand-over's receiver always answers.
  if (header.tag == kInstanceMessageTag && on_hand_over_) on_hand_over_(std::move(payload));
  send_all(connection.get(), std::string_view(&kAcknowledgement, 1), deadline);
}

}  // namespace zelvo::shell::posix
