// One instance per user: an abstract Unix socket that a second launch hands its message to.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/linux/owned_fd.h"
#include "shell/single_instance.h"

namespace zelvo::shell::posix {

class SocketInstanceGuard final : public SingleInstanceGuard {
 public:
  // Arranges for `on_ready` to run on the main loop whenever `fd` has input or was hung up, until
  // `on_ready` returns false (the backend's loop). The guard closes the fd only inside `on_ready`
  // right before returning false.
  using FdWatcher = std::function<void(int fd, std::function<bool()> on_ready)>;

  // Hand-overs read at the same time; past it the oldest one is ended.
  static constexpr std::size_t kMaxPendingConnections = 8;

  // `name` is the abstract socket name without the leading NUL. `time_limit` bounds a second launch's
  // wait for its acknowledgement, and the first instance's reading of one hand-over.
  SocketInstanceGuard(std::string name, FdWatcher watch,
                      std::chrono::milliseconds time_limit = std::chrono::milliseconds(3000));
  ~SocketInstanceGuard() override;
  SocketInstanceGuard(const SocketInstanceGuard&) = delete;
  SocketInstanceGuard& operator=(const SocketInstanceGuard&) = delete;

  // Takes the name (then watches the listening socket through the watcher), or hands `payload` to
  // the instance that holds it.
  Role acquire(std::string_view payload, HandOver on_hand_over) override;

  // -1 unless acquire() returned First. Non-blocking.
  int listening_fd() const { return listen_fd_.get(); }

  // Called when listening_fd() is readable; never blocks. Accepts the waiting connections, drops
  // peers of another user and watches each other one: its frame is read as it arrives, within the
  // time limit, and the payload of a kInstanceMessageTag frame is handed over and acknowledged.
  void handle_incoming();

  // Connections accepted and not yet ended.
  std::size_t pending_connections() const { return connections_.size(); }

 private:
  struct Connection;
  bool continue_connection(int fd);
  void end_overdue_connections();
  void arm_timer();

  std::string name_;
  FdWatcher watch_;
  HandOver on_hand_over_;
  std::chrono::milliseconds time_limit_;
  OwnedFd listen_fd_;
  OwnedFd timer_fd_;  // fires at the earliest deadline of a pending connection
  std::map<int, std::unique_ptr<Connection>> connections_;
};

// identifier + "-sim-" + the user id + "-" + 16 hex digits naming the session (the runtime folder and
// the Wayland and X displays), e.g. "vov.oduzizev.iviroduz-sim-1000-4f0c2a9d1e3b5c77".
std::string default_instance_socket_name(const std::string& identifier);

}  // namespace zelvo::shell::posix
