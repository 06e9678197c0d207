#include "shell/linux/single_instance_guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>
#include <memory>
#include "host/instance_message.h"
#include "shell/linux/instance_frame.h"

namespace {

using namespace std::chrono_literals;
using Guard = zelvo::shell::posix::SocketInstanceGuard;
using Role = zelvo::shell::SingleInstanceGuard::Role;
using zelvo::host::InstanceMessage;

std::string payload_of(const InstanceMessage& message) { return zelvo::host::encode_instance_payload(message); }

// A raw socket of the test, bound to or connected to an abstract name.
class RawSocket {
 public:
  RawSocket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~RawSocket() { ::close(fd_); }
  int fd() const { return fd_; }
  bool bind_to(const std::string& name) { return ::bind(fd_, address(name), length(name)) == 0; }
  bool connect_to(const std::string& name) { return ::connect(fd_, address(name), length(name)) == 0; }

 private:
  const sockaddr* address(const std::string& name) {
    address_ = {};
    address_.sun_family = AF_UNIX;
    name.copy(address_.sun_path + 1, name.size());
    return reinterpret_cast<const sockaddr*>(&address_);
  }
  static socklen_t length(const std::string& name) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }
  int fd_;
  sockaddr_un address_{};
};

// The loop's side of the guard: runs the watched descriptors' callbacks as a main loop would.
class PollLoop {
 public:
  Guard::FdWatcher watcher() {
    return [this](int fd, std::function<bool()> on_ready) { watched_.push_back({fd, std::move(on_ready)}); };
  }
  // Wakes ready callbacks until `done` holds; false when `limit` passed first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::vector<pollfd> fds;
      for (const auto& watch : watched_) fds.push_back({watch.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      auto watch = watched_.begin();
      for (const pollfd& polled : fds) {
        auto current = watch++;
        if (polled.revents && !current->on_ready()) watched_.erase(current);
      }
    }
    return true;
  }
  std::size_t watched() const { return watched_.size(); }

 private:
  struct Watch {
    int fd;
    std::function<bool()> on_ready;
  };
  std::list<Watch> watched_;
};

class SingleInstanceGuardTest : public ::testing::Test {
 protected:
  // A name no other test run uses.
  std::string name_ = "zelvo-unit-sim-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::vector<std::pair<std::vector<std::string>, std::string>> received_;
  Guard::HandOver record_ = [this](std::string payload) {
    InstanceMessage message = zelvo::host::decode_instance_payload(payload);
    received_.emplace_back(std::move(message.args), std::move(message.cwd));
  };
};

TEST_F(SingleInstanceGuardTest, SecondLaunchHandsItsMessageOverAndGetsTheAcknowledgement) {
  PollLoop loop;
  Guard first(name_, loop.watcher());
  ASSERT_EQ(first.acquire(payload_of({"/first", {"first"}}), record_), Role::First);
  ASSERT_GE(first.listening_fd(), 0);

  const InstanceMessage second_message{"/home/u/other folder", {"/opt/zelvo/zelvo-vpn", "--x", "a|b"}};
  std::atomic<Role> second_outcome{Role::First};
  std::atomic<bool> second_done{false};
  std::thread second_launch([&] {
    Guard second(name_, nullptr);
    second_outcome =
        second.acquire(payload_of(second_message), [](std::string) { ADD_FAILURE() << "second got a hand-over"; });
    EXPECT_EQ(second.listening_fd(), -1);
    second_done = true;
  });
  EXPECT_TRUE(loop.run_until([&] { return second_done.load(); }));
  second_launch.join();

  EXPECT_EQ(second_outcome.load(), Role::HandedOver);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].first, (std::vector<std::string>{"/opt/zelvo/zelvo-vpn", "--x", "a", "b"}));
  EXPECT_EQ(received_[0].second, "/home/u/other folder");
  EXPECT_EQ(first.pending_connections(), 0u);
}

// Idle peers of the same user once froze the first instance for the time limit each: now they are
// read beside the real hand-over, end at their deadline, and never hold more than the cap.
TEST_F(SingleInstanceGuardTest, IdlePeersNeitherDelayAHandOverNorOutliveTheirDeadline) {
  PollLoop loop;
  Guard first(name_, loop.watcher(), 1500ms);
  ASSERT_EQ(first.acquire(payload_of({"/first", {"first"}}), record_), Role::First);
  std::vector<std::unique_ptr<RawSocket>> idle;
  for (int i = 0; i < 16; ++i) {
    idle.push_back(std::make_unique<RawSocket>());
    ASSERT_TRUE(idle.back()->connect_to(name_));
    ::send(idle.back()->fd(), "\x06", 1, MSG_NOSIGNAL);  // a frame begun and never finished
  }
  ASSERT_TRUE(loop.run_until([&] { return first.pending_connections() > 0; }));

  std::atomic<Role> outcome{Role::First};
  std::atomic<bool> done{false};
  std::thread second_launch([&] {
    Guard second(name_, nullptr, 10s);
    outcome = second.acquire(payload_of({"/w", {"second"}}), record_);
    done = true;
  });
  // The old reader would have needed 16 x 1.5 s before it even looked at this one.
  EXPECT_TRUE(loop.run_until([&] { return done.load(); }, 10s));
  second_launch.join();
  EXPECT_EQ(outcome.load(), Role::HandedOver);
  EXPECT_EQ(received_.size(), 1u);
  EXPECT_LE(first.pending_connections(), 2 * Guard::kMaxPendingConnections);

  // The idle ones end at their deadline, and their descriptors go with them.
  EXPECT_TRUE(loop.run_until([&] { return first.pending_connections() == 0; }, 10s));
  for (const auto& socket : idle) {
    char byte = 0;
    const ssize_t got = ::recv(socket->fd(), &byte, 1, MSG_DONTWAIT);
    // Closed, with or without its unread byte (a reset then).
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << "an idle peer was not closed: " << got;
  }
  EXPECT_EQ(loop.watched(), 2u) << "only the listener and its timer stay watched";
}

TEST(SingleInstanceNameTest, TwoSessionsOfOneUserGetTwoNames) {
  const auto name_in = [](const char* runtime, const char* display) {
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::setenv("DISPLAY", display, 1);
    ::unsetenv("WAYLAND_DISPLAY");
    return zelvo::shell::posix::default_instance_socket_name("vov.oduzizev.iviroduz");
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("DISPLAY");
  const std::string saved_runtime = runtime ? runtime : "", saved_display = display ? display : "";
  const std::string first = name_in("/run/user/1000", ":0");
  EXPECT_TRUE(first.starts_with("vov.oduzizev.iviroduz-sim-" + std::to_string(::getuid()) + "-")) << first;
  EXPECT_EQ(first, name_in("/run/user/1000", ":0"));
  EXPECT_NE(first, name_in("/run/user/1000", ":1"));
  EXPECT_NE(first, name_in("/tmp/other-session", ":0"));
  EXPECT_LT(first.size() + 1, sizeof(sockaddr_un::sun_path));
  runtime ? ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  display ? ::setenv("DISPLAY", saved_display.c_str(), 1) : ::unsetenv("DISPLAY");
}

TEST_F(SingleInstanceGuardTest, NameHeldByNobodyWhoAnswersStartsAnOrdinaryInstance) {
  {
    // Bound and listening, but never accepting: the hand-over is never acknowledged.
    RawSocket stale;
    ASSERT_TRUE(stale.bind_to(name_));
    ASSERT_EQ(::listen(stale.fd(), 4), 0);
    Guard second(name_, nullptr, 200ms);
    EXPECT_EQ(second.acquire(payload_of({"/w", {"p"}}), record_), Role::RunAnyway);
    EXPECT_EQ(second.listening_fd(), -1);
  }
  {
    // Bound but not listening yet: refused at once.
    RawSocket starting;
    ASSERT_TRUE(starting.bind_to(name_));
    Guard second(name_, nullptr, 200ms);
    EXPECT_EQ(second.acquire(payload_of({"/w", {"p"}}), record_), Role::RunAnyway);
  }
  // Once the holder is gone the name is free again.
  Guard next(name_, nullptr);
  EXPECT_EQ(next.acquire(payload_of({"/w", {"p"}}), record_), Role::First);
  EXPECT_TRUE(received_.empty());
}

TEST_F(SingleInstanceGuardTest, FirstInstanceActsOnlyOnACompleteFrameWithItsTag) {
  struct Case {
    const char* what;
    std::string bytes;
    bool acts;
    bool acknowledges;
  };
  const std::string payload = "/w|p|x";
  const Case cases[] = {
      {"the hand-over", zelvo::shell::posix::encode_instance_frame(1542, payload), true, true},
      {"another tag", std::string("\x07\x06\x00\x00\x06\x00\x00\x00", 8) + payload, false, true},
      {"payload cut short", std::string("\x06\x06\x00\x00\x09\x00\x00\x00", 8) + payload, false, false},
      {"header cut short", std::string("\x06\x06\x00", 3), false, false},
      {"oversized length", std::string("\x06\x06\x00\x00\xff\xff\xff\x7f", 8) + payload, false, false},
  };
  PollLoop loop;
  Guard first(name_, loop.watcher(), 500ms);
  ASSERT_EQ(first.acquire(payload_of({"/first", {"first"}}), record_), Role::First);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received_.clear();
    RawSocket client;
    ASSERT_TRUE(client.connect_to(name_));
    ASSERT_EQ(::send(client.fd(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    ::shutdown(client.fd(), SHUT_WR);
    ASSERT_TRUE(loop.run_until([&] { return first.pending_connections() > 0; }));
    ASSERT_TRUE(loop.run_until([&] { return first.pending_connections() == 0; }));
    EXPECT_EQ(received_.size(), c.acts ? 1u : 0u);
    char acknowledgement = 0;
    const ssize_t got = ::recv(client.fd(), &acknowledgement, 1, MSG_DONTWAIT);
    EXPECT_EQ(got == 1 && acknowledgement == '\x01', c.acknowledges);
  }
}

}  // namespace
