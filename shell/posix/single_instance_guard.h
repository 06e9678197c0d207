// One instance per user: an abstract Unix socket that a second launch hands its message to.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/instance_message.h"

namespace zelvo::shell::posix {

class SingleInstanceGuard {
 public:
  enum class Outcome {
    First,       // the name is ours: listening_fd() is readable when a second launch calls
    HandedOver,  // another instance of this user took the message and acknowledged it: exit 0
    Ordinary,    // the name is taken but nobody of ours answered in time: run as a normal instance
  };
  // Called on the main thread from handle_incoming() with the forwarded arguments and folder.
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // `name` is the abstract socket name without the leading NUL.
  SingleInstanceGuard(std::string name, Callback callback,
                      std::chrono::milliseconds time_limit = std::chrono::milliseconds(3000));
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Takes the name, or hands `message` to the instance that holds it.
  Outcome acquire(const host::InstanceMessage& message);

  // -1 unless acquire() returned First. Non-blocking.
  int listening_fd() const { return listen_fd_; }

  // Call when listening_fd() is readable: accepts one connection, drops peers of another user,
  // reads one frame within the time limit, runs the callback for the tag 1542 and acknowledges.
  void handle_incoming();

 private:
  std::string name_;
  Callback callback_;
  std::chrono::milliseconds time_limit_;
  int listen_fd_ = -1;
};

// identifier + "-sim-" + the user id, e.g. "vov.oduzizev.iviroduz-sim-1000".
std::string default_instance_socket_name();

}  // namespace zelvo::shell::posix
