// One instance per user: an abstract Unix socket that a second launch hands its message to.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "shell/single_instance.h"

namespace zelvo::shell::posix {

class SocketInstanceGuard final : public SingleInstanceGuard {
 public:
  // Arranges for `on_readable` to run on the main loop whenever `fd` has input (the backend's loop).
  using FdWatcher = std::function<void(int fd, std::function<void()> on_readable)>;

  // `name` is the abstract socket name without the leading NUL.
  SocketInstanceGuard(std::string name, FdWatcher watch,
                      std::chrono::milliseconds time_limit = std::chrono::milliseconds(3000));
  ~SocketInstanceGuard() override;
  SocketInstanceGuard(const SocketInstanceGuard&) = delete;
  SocketInstanceGuard& operator=(const SocketInstanceGuard&) = delete;

  // Takes the name (then watches the listening socket through the watcher), or hands `payload` to
  // the instance that holds it.
  Role acquire(std::string_view payload, HandOver on_hand_over) override;

  // -1 unless acquire() returned First. Non-blocking.
  int listening_fd() const { return listen_fd_; }

  // Called when listening_fd() is readable: accepts one connection, drops peers of another user,
  // reads one frame within the time limit, hands the payload of a kInstanceMessageTag frame over
  // and acknowledges.
  void handle_incoming();

 private:
  std::string name_;
  FdWatcher watch_;
  HandOver on_hand_over_;
  std::chrono::milliseconds time_limit_;
  int listen_fd_ = -1;
};

// identifier + "-sim-" + the user id, e.g. "vov.oduzizev.iviroduz-sim-1000".
std::string default_instance_socket_name(const std::string& identifier);

}  // namespace zelvo::shell::posix
