#include "shell/linux/single_instance_guard.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <algorithm>
#include <utility>

#include "shell/linux/instance_frame.h"
#include "shell/linux/owned_fd.h"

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
  // Two sessions of one user (a second seat, a remote desktop) each get their own instance: the
  // runtime folder and the displays name the session. FNV-1a keeps the name short and fixed-length.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char* variable : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    for (const char c : std::string(value ? value : "") + '\n') {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ULL;
    }
  }
  char session[17];
  std::snprintf(session, sizeof session, "%016llx", static_cast<unsigned long long>(hash));
  return identifier + "-sim-" + std::to_string(::getuid()) + "-" + session;
}

SocketInstanceGuard::SocketInstanceGuard(std::string name, FdWatcher watch, std::chrono::milliseconds time_limit)
    : name_(std::move(name)), watch_(std::move(watch)), time_limit_(time_limit) {}

// One hand-over being read: the bytes so far and when it must be complete.
struct SocketInstanceGuard::Connection {
  Connection(int accepted, Clock::time_point until) : fd(accepted), deadline(until) {}
  OwnedFd fd;
  Clock::time_point deadline;
  std::string received;
  bool ending = false;  // shut down (overdue or pushed out); closes at its next wake-up
};

SocketInstanceGuard::~SocketInstanceGuard() {
  connections_.clear();
  timer_fd_.reset();
  listen_fd_.reset();
}

SocketInstanceGuard::Role SocketInstanceGuard::acquire(std::string_view payload, HandOver on_hand_over) {
  SocketAddress address;
  if (listen_fd_) return Role::First;
  if (!abstract_address(name_, address)) return Role::RunAnyway;

  OwnedFd listener(new_socket());
  if (listener.get() < 0) return Role::RunAnyway;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
    if (::listen(listener.get(), 16) != 0) return Role::RunAnyway;
    listen_fd_ = std::move(listener);
    on_hand_over_ = std::move(on_hand_over);
    timer_fd_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (watch_) {
      watch_(listen_fd_.get(), [this] {
        handle_incoming();
        return true;
      });
      if (timer_fd_)
        watch_(timer_fd_.get(), [this] {
          std::uint64_t expirations = 0;
          while (::read(timer_fd_.get(), &expirations, sizeof expirations) > 0) {
          }
          end_overdue_connections();
          return true;
        });
    }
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
  if (!listen_fd_) return;
  while (true) {
    // Those given way have not woken yet: the rest wait in the backlog (the listener stays readable,
    // and the loop closes the ending ones first), so no connection is accepted only to be dropped.
    if (connections_.size() >= 2 * kMaxPendingConnections) return;
    OwnedFd connection(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left waiting (or out of descriptors: the rest wait in the backlog)
    }
    if (!peer_is_this_user(connection.get())) continue;

    // An idle or slow peer must not take the place of a real hand-over: the oldest gives way.
    end_overdue_connections();
    std::size_t live = 0;
    Connection* oldest = nullptr;
    for (auto& [fd, pending] : connections_) {
      if (pending->ending) continue;
      ++live;
      if (!oldest || pending->deadline < oldest->deadline) oldest = pending.get();
    }
    if (live >= kMaxPendingConnections && oldest) {
      oldest->ending = true;
      ::shutdown(oldest->fd.get(), SHUT_RDWR);
    }

    const int fd = connection.get();
    connections_[fd] = std::make_unique<Connection>(connection.release(), Clock::now() + time_limit_);
    arm_timer();
    if (watch_) watch_(fd, [this, fd] { return continue_connection(fd); });
  }
}

// Reads what has arrived; false once the connection is over (and closed).
bool SocketInstanceGuard::continue_connection(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return false;
  Connection& connection = *found->second;
  const auto finish = [&] {
    connections_.erase(found);
    arm_timer();
    return false;
  };
  if (connection.ending || Clock::now() >= connection.deadline) return finish();

  while (true) {
    std::size_t wanted = kInstanceFrameHeaderSize;
    if (connection.received.size() >= kInstanceFrameHeaderSize) {
      const InstanceFrameHeader header = decode_instance_frame_header(connection.received);
      if (header.payload_size > kMaxInstancePayloadSize) return finish();
      wanted += header.payload_size;
      if (connection.received.size() == wanted) {
        std::string payload = connection.received.substr(kInstanceFrameHeaderSize);
        // Another tag is acknowledged without acting, as the hand-over's receiver always answers.
        if (header.tag == kInstanceMessageTag && on_hand_over_) on_hand_over_(std::move(payload));
        (void)::send(fd, &kAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        return finish();
      }
    }
    char buffer[4096];
    const std::size_t room = std::min(sizeof buffer, wanted - connection.received.size());
    const ssize_t got = ::recv(fd, buffer, room, 0);
    if (got > 0) {
      connection.received.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;  // the rest comes later
    } else {
      return finish();  // closed early, or broken
    }
  }
}

// Overdue connections are shut down here and closed when their own watch wakes them.
void SocketInstanceGuard::end_overdue_connections() {
  const auto now = Clock::now();
  for (auto& [fd, connection] : connections_) {
    if (!connection->ending && now >= connection->deadline) {
      connection->ending = true;
      ::shutdown(fd, SHUT_RDWR);
    }
  }
  arm_timer();
}

void SocketInstanceGuard::arm_timer() {
  if (!timer_fd_) return;
  itimerspec when{};
  std::optional<Clock::time_point> earliest;
  for (const auto& [fd, connection] : connections_) {
    if (!connection->ending && (!earliest || connection->deadline < *earliest)) earliest = connection->deadline;
  }
  if (earliest) {
    const auto left = std::max(std::chrono::nanoseconds(1), std::chrono::nanoseconds(*earliest - Clock::now()));
    when.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  }
  ::timerfd_settime(timer_fd_.get(), 0, &when, nullptr);  // all zero: disarmed
}

}  // namespace zelvo::shell::posix
