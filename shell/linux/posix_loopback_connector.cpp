#include "shell/linux/posix_loopback_connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <cerrno>

#include <utility>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {
namespace {

// Waits until `fd` is ready for `events`; false on a time-out or an error (errno set).
bool wait_for(int fd, short events, std::chrono::milliseconds wait) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    // poll leaves errno alone on a time-out, so it is set here for the callers that print it.
    if (ready == 0) errno = ETIMEDOUT;
    return ready > 0;
  }
}

class PosixLoopbackConnection final : public LoopbackConnection {
 public:
  explicit PosixLoopbackConnection(OwnedFd fd) : fd_(std::move(fd)) {}

  Result<void> send(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno == EAGAIN) {
        // The send buffer is full. The two seconds apply to each such wait, not to the whole send.
        if (!wait_for(fd_.get(), POLLOUT, std::chrono::seconds(2))) return failure("send: " + errno_text(errno));
        continue;
      }
      if (sent < 0) return failure("send: " + errno_text(errno));
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return success();
  }

  Result<std::string> receive(std::size_t max_bytes, std::chrono::milliseconds wait) override {
    if (!wait_for(fd_.get(), POLLIN, wait)) return failure("receive: " + errno_text(errno));
    std::string bytes(max_bytes, '\0');
    for (;;) {
      const ssize_t got = ::recv(fd_.get(), bytes.data(), bytes.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return failure("receive: " + errno_text(errno));
      // Holds what one recv delivered, which may be less than max_bytes. With max_bytes above
      // zero, an empty string means the peer closed its side.
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
  }

 private:
  OwnedFd fd_;
};

}  // namespace

Result<std::unique_ptr<LoopbackConnection>> PosixLoopbackConnector::connect(std::uint16_t port,
                                                                            std::chrono::milliseconds wait) {
  OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return failure("socket: " + errno_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // On a non-blocking socket EINPROGRESS is the normal answer: the handshake goes on in the
    // background.
    if (errno != EINPROGRESS) return failure("connect: " + errno_text(errno));
    if (!wait_for(fd.get(), POLLOUT, wait)) return failure("connect: " + errno_text(errno));
    int error = 0;
    socklen_t length = sizeof error;
    // Becoming writable only means the attempt has ended; SO_ERROR says how: 0 when connected,
    // ECONNREFUSED when nothing listens on the port.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) return failure("connect: " + errno_text(error));
  }
  return std::unique_ptr<LoopbackConnection>(std::make_unique<PosixLoopbackConnection>(std::move(fd)));
}

}  // namespace zelvo::shell::posix
