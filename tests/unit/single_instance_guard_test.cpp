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

namespace {

using namespace std::chrono_literals;
using Guard = zelvo::shell::posix::SingleInstanceGuard;
using zelvo::host::InstanceMessage;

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
  Guard::Callback record_ = [this](std::vector<std::string> args, std::string cwd) {
    received_.emplace_back(std::move(args), std::move(cwd));
  };

  static bool wait_readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 30000) == 1;
  }
};

TEST_F(SingleInstanceGuardTest, SecondLaunchHandsItsMessageOverAndGetsTheAcknowledgement) {
  Guard first(name_, record_);
  ASSERT_EQ(first.acquire({"/first", {"first"}}), Guard::Outcome::First);
  ASSERT_GE(first.listening_fd(), 0);

  const InstanceMessage second_message{"/home/u/other folder", {"/opt/zelvo/zelvo-vpn", "--x", "a|b"}};
  std::atomic<Guard::Outcome> second_outcome{Guard::Outcome::First};
  std::thread second_launch([&] {
    Guard second(name_, [](std::vector<std::string>, std::string) { ADD_FAILURE() << "second got a callback"; });
    second_outcome = second.acquire(second_message);
    EXPECT_EQ(second.listening_fd(), -1);
  });
  ASSERT_TRUE(wait_readable(first.listening_fd()));
  first.handle_incoming();
  second_launch.join();

  EXPECT_EQ(second_outcome.load(), Guard::Outcome::HandedOver);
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
    Guard second(name_, record_, 200ms);
    EXPECT_EQ(second.acquire({"/w", {"p"}}), Guard::Outcome::Ordinary);
    EXPECT_EQ(second.listening_fd(), -1);
  }
  {
    // Bound but not listening yet: refused at once.
    RawSocket starting;
    ASSERT_TRUE(starting.bind_to(name_));
    Guard second(name_, record_, 200ms);
    EXPECT_EQ(second.acquire({"/w", {"p"}}), Guard::Outcome::Ordinary);
  }
  // Once the holder is gone the name is free again.
  Guard next(name_, record_);
  EXPECT_EQ(next.acquire({"/w", {"p"}}), Guard::Outcome::First);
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
      {"the hand-over", zelvo::host::encode_instance_frame({"/w", {"p", "x"}}), true, true},
      {"another tag", std::string("\x07\x06\x00\x00\x06\x00\x00\x00", 8) + payload, false, true},
      {"payload cut short", std::string("\x06\x06\x00\x00\x09\x00\x00\x00", 8) + payload, false, false},
      {"header cut short", std::string("\x06\x06\x00", 3), false, false},
      {"oversized length", std::string("\x06\x06\x00\x00\xff\xff\xff\x7f", 8) + payload, false, false},
  };
  Guard first(name_, record_, 500ms);
  ASSERT_EQ(first.acquire({"/first", {"first"}}), Guard::Outcome::First);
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
