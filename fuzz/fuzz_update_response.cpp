// The update download's handling of what the server answers: status lines, headers, Content-Length,
// Location (redirects to further answers), chunking and body pieces, read by libcurl into the
// download's own callbacks, each connection a socket pair holding one of the fuzzer's answers.
// The sink must open at most once and before any piece, never receive more than the cap, and every
// failure must carry one of the download's stage prefixes.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/update/installer_download.h"

namespace {

using namespace zelvo;
using namespace std::chrono_literals;

constexpr std::string_view kNextAnswer = "\n--next--\n";
constexpr std::string_view kPrefixes[] = {"http client: ", "download request failed: ", "download HTTP ",
                                          "temp create: ", "temp write: "};

struct Connections {
  std::vector<std::string_view> answers;
  std::size_t next = 0;
  std::vector<int> server_ends;

  // A connected pair: libcurl gets one end; the other already holds the next answer, then EOF.
  int connect() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    const std::string_view answer = next < answers.size() ? answers[next] : std::string_view();
    ++next;
    for (std::size_t sent = 0; sent < answer.size();) {
      const ssize_t wrote = ::send(pair[1], answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) std::abort();
      sent += static_cast<std::size_t>(wrote);
    }
    ::shutdown(pair[1], SHUT_WR);
    server_ends.push_back(pair[1]);
    return pair[0];
  }
  ~Connections() {
    for (int fd : server_ends) ::close(fd);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte sets the size cap (0 to 1020 bytes, so both sides of it are reached).
  const std::uint64_t cap = static_cast<std::uint64_t>(data[0]) * 4;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  Connections connections;
  while (connections.answers.size() < 12) {
    const std::size_t cut = rest.find(kNextAnswer);
    connections.answers.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + kNextAnswer.size());
  }

  bool opened = false;
  std::uint64_t received = 0;
  const host::update::DownloadSink sink{
      .open = [&]() -> Result<void> {
        if (opened) std::abort();
        opened = true;
        return success();
      },
      .write = [&](std::span<const char> piece) -> Result<void> {
        if (!opened || piece.size() > host::update::kCopyPieceSize) std::abort();
        received += piece.size();
        if (received > cap) std::abort();
        return success();
      },
  };
  const host::update::DownloadLimits limits{
      .head_timeout = 5s, .body_read_timeout = 5s, .total_timeout = 10s, .max_bytes = cap};
  const auto downloaded = host::update::download_over_given_connections(
      "http://update.test/setup.exe", limits, sink, [&connections] { return connections.connect(); });
  if (downloaded) {
    if (!opened) std::abort();
  } else {
    bool known = false;
    for (std::string_view prefix : kPrefixes) known = known || downloaded.error().starts_with(prefix);
    if (!known) std::abort();
  }
  return 0;
}
