// The https GET that brings the installer in: libcurl, a new client per call, no GTK.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "host/update/proxy_environment.h"
#include "shell/result.h"
#include "zelvo_build_settings.h"

namespace zelvo::host::update {

struct DownloadLimits {
  // From the start of the call until the final response head has arrived, redirects included.
  std::chrono::milliseconds head_timeout = std::chrono::seconds(300);
  // The longest wait for the next piece of the body.
  std::chrono::milliseconds body_read_timeout = std::chrono::seconds(300);
  // The whole transfer, head and body: a slow drip that never stalls still ends.
  std::chrono::milliseconds total_timeout = std::chrono::minutes(30);
  // The slowest transfer kept: fewer bytes a second than this over `low_speed_time` ends it (libcurl's
  // low-speed limit), so a server that drips a byte now and then cannot hold the update for long.
  long low_speed_bytes_per_second = 1024;
  std::chrono::seconds low_speed_time = std::chrono::seconds(60);
  // The largest installer accepted, announced (Content-Length) or received.
  std::uint64_t max_bytes = build::kUpdateMaxBytes;
};

// What libcurl reports of a response whose head has just ended.
struct ResponseHead {
  long status = 0;
  std::int64_t announced_length = -1;  // its Content-Length; -1 when it announced none
};

// The body is copied in pieces of at most this many bytes.
inline constexpr std::size_t kCopyPieceSize = 8192;

// Where the body goes.
struct DownloadSink {
  // Called once, only after a 2xx head, before the first piece.
  std::function<Result<void>()> open;
  std::function<Result<void>(std::span<const char> piece)> write;
};

// `url` as libcurl reads it, "<scheme>://<host>[:<port>]<path>[?<query>][#<fragment>]": the host it
// would contact, without user info; "" when libcurl refuses the address.
std::string url_as_contacted(const std::string& url);

// GETs `url` into `sink`: https only (also for every redirect, at most 10), HTTP/1.1, the single header
// "Accept: */*", the built-in roots, through `proxy` (none given: the proxy of the environment). Fails with the error
// text with the prefix of its stage: "http client: ", "download request failed: ", "download HTTP <code> <reason>",
// "temp create: " (from `open`), "temp write: " (the body or `write`). A body announced or grown past `max_bytes` fails
// before the sink opens, or with "temp write: "; either way of the kind ErrorKind::too_large. A stop request ends the
// transfer within about a second, as a failure. The reason given for a body over `limit` bytes.
std::string too_large_text(std::uint64_t limit);

Result<void> download_installer(const std::string& url, const DownloadLimits& limits, const DownloadSink& sink,
                                std::stop_token stop = {}, const std::optional<ProxySettings>& proxy = std::nullopt);

#ifdef ZELVO_FUZZ_BUILD
// Fuzzing builds only: download_installer's own handling of one transfer, without libcurl: the header
// lines and body pieces its callbacks would hand over, `head` telling what libcurl would report each
// time a head ends. header_line and body_piece return false where the download ends the transfer;
// outcome() is the answer once the transfer ended without a connection error.
class ReceivedResponse {
 public:
  ReceivedResponse(const DownloadLimits& limits, const DownloadSink& sink, std::function<ResponseHead()> head);
  ~ReceivedResponse();
  ReceivedResponse(const ReceivedResponse&) = delete;
  ReceivedResponse& operator=(const ReceivedResponse&) = delete;
  bool header_line(std::string_view line);
  bool body_piece(std::span<const char> piece);
  Result<void> outcome() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
#endif

}  // namespace zelvo::host::update
