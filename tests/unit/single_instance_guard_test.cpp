#include "shell/posix/single_instance_guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "host/instance_message.h"
#include "shell/posix/instance_frame.h"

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

  static bool wait_readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 30000) == 1;
  }
};

TEST_F(SingleInstanceGuardTest, SecondLaunchHandsItsMessageOverAndGetsTheAcknowledgement) {
  int watched_fd = -1;
  Guard first(name_, [&](int fd, std::function<void()>) { watched_fd = fd; });
  ASSERT_EQ(first.acquire(payload_of({"/first", {"first"}}), record_), Role::First);
  ASSERT_GE(first.listening_fd(), 0);
  EXPECT_EQ(watched_fd, first.listening_fd()) << "the listening socket is handed to the loop to watch";

  const InstanceMessage second_message{"/home/u/other folder", {"/opt/zelvo/zelvo-vpn", "--x", "a|b"}};
  std::atomic<Role> second_outcome{Role::First};
  std::thread second_launch([&] {
    Guard second(name_, nullptr);
    second_outcome = second.acquire(payload_of(second_message), [](std::string) { ADD_FAILURE() << "second got a hand-over"; });
    EXPECT_EQ(second.listening_fd(), -1);
  });
  ASSERT_TRUE(wait_readable(first.listening_fd()));
  first.handle_incoming();
  second_launch.join();

  EXPECT_EQ(second_outcome.load(), Role::HandedOver);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].first, (std::vector<std::string>{"/opt/zelvo/zelvo-vpn", "--x", "a", "b"}));
  EXPECT_EQ(received_[0].second, "/home/u/other folder");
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
  Guard first(name_, nullptr, 500ms);
  ASSERT_EQ(first.acquire(payload_of({"/first", {"first"}}), record_), Role::First);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received_.clear();
    RawSocket client;
    ASSERT_TRUE(client.connect_to(name_));
    ASSERT_EQ(::send(client.fd(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    ::shutdown(client.fd(), SHUT_WR);
    ASSERT_TRUE(wait_readable(first.listening_fd()));
    first.handle_incoming();
    EXPECT_EQ(received_.size(), c.acts ? 1u : 0u);
    char acknowledgement = 0;
    const ssize_t got = ::recv(client.fd(), &acknowledgement, 1, MSG_DONTWAIT);
    EXPECT_EQ(got == 1 && acknowledgement == '\x01', c.acknowledges);
  }
}

}  // namespace
