// The first instance's live reader of hand-overs: a real connection to its socket, the bytes sent in
// pieces of fuzzer-chosen sizes with the reader woken after each (partial reads), then the sender's
// end closed. The reader must hand over exactly the payload of a whole, well-tagged frame within the
// size cap, once, and nothing else; and it must end every connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/linux/instance_frame.h"
#include "shell/linux/single_instance_guard.h"
#include "shell/single_instance.h"

namespace {

using zelvo::shell::SingleInstanceGuard;
using zelvo::shell::posix::SocketInstanceGuard;

struct Harness {
  std::map<int, std::function<bool()>> watched;
  std::vector<std::string> handed;
  std::string name = "zelvo-fuzz-instance-" + std::to_string(::getpid());
  SocketInstanceGuard guard{name, [this](int fd, std::function<bool()> on_ready) { watched[fd] = std::move(on_ready); },
                            std::chrono::seconds(60)};

  Harness() {
    if (guard.acquire("", [this](std::string payload) { handed.push_back(std::move(payload)); }) !=
        SingleInstanceGuard::Role::First)
      std::abort();
  }

  int connect_client() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) std::abort();
    return fd;
  }

  // Wakes the reader of the one connection being read; false once it has ended the connection.
  bool wake_connection() {
    for (auto it = watched.begin(); it != watched.end(); ++it) {
      if (it->first == guard.listening_fd()) continue;
      if (guard.pending_connections() == 0) break;
      // The timer's watch is the only other one; waking it early only checks deadlines.
      if (!it->second()) {
        watched.erase(it);
        return false;
      }
    }
    return guard.pending_connections() > 0;
  }
};

// What a correct reader hands over for `stream`: the payload of its first frame when whole, tagged
// for a hand-over and within the cap.
std::optional<std::string> expected_hand_over(std::string_view stream) {
  if (stream.size() < zelvo::shell::posix::kInstanceFrameHeaderSize) return std::nullopt;
  const auto header = zelvo::shell::posix::decode_instance_frame_header(stream);
  if (header.payload_size > zelvo::shell::kMaxInstancePayloadSize) return std::nullopt;
  if (stream.size() - zelvo::shell::posix::kInstanceFrameHeaderSize < header.payload_size) return std::nullopt;
  if (header.tag != zelvo::shell::kInstanceMessageTag) return std::nullopt;
  return std::string(stream.substr(zelvo::shell::posix::kInstanceFrameHeaderSize, header.payload_size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size < 1) return 0;
  // The first byte seeds the piece sizes; the rest is the stream the peer sends.
  std::uint32_t pieces = data[0] * 2654435761u + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  harness.handed.clear();
  const int client = harness.connect_client();
  harness.guard.handle_incoming();
  if (harness.guard.pending_connections() != 1) std::abort();

  bool open = true;
  for (std::size_t sent = 0; sent < stream.size() && open;) {
    pieces = pieces * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(stream.size() - sent, 1 + (pieces >> 16) % 24);
    const ssize_t wrote = ::send(client, stream.data() + sent, piece, MSG_NOSIGNAL);
    if (wrote <= 0) break;  // the reader has ended the connection
    sent += static_cast<std::size_t>(wrote);
    open = harness.wake_connection();
  }
  ::shutdown(client, SHUT_WR);
  for (int wakes = 0; open && wakes < 4; ++wakes) open = harness.wake_connection();
  if (open || harness.guard.pending_connections() != 0) std::abort();  // an ended peer must end the connection
  ::close(client);

  const std::optional<std::string> expected = expected_hand_over(stream);
  if (expected ? harness.handed != std::vector<std::string>{*expected} : !harness.handed.empty()) std::abort();
  return 0;
}
