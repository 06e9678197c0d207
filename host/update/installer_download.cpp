#include "host/update/installer_download.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

#include "host/update/built_in_roots.h"
#include "host/update/http_reason_phrase.h"
#include "host/update/proxy_environment.h"
#include "hosting/ascii_text.h"
#include "shell/owned_handle.h"

namespace zelvo::host::update {
namespace {

using Clock = std::chrono::steady_clock;

using OwnedCurl = OwnedPointer<CURL, curl_easy_cleanup>;
using OwnedCurlList = OwnedPointer<curl_slist, curl_slist_free_all>;
using HeadFacts = std::function<ResponseHead()>;

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

std::string status_error(long status) {
  const auto phrase = standard_reason_phrase(status);
  return "download HTTP " + std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

// State shared with libcurl's callbacks during one transfer. The callbacks only hand their pieces
// over; what a header line or a body piece means to the download is decided here.
class Transfer {
 public:
  Transfer(const DownloadLimits& limits, const DownloadSink& sink, std::stop_token stop, HeadFacts head_facts)
      : limits(limits), sink(sink), stop(std::move(stop)), head_facts_(std::move(head_facts)) {}

  // Sees every header line of every response, redirects included. The end of the final head is where
  // the status is judged and the sink opened, so no file exists before a 2xx answer. False ends the
  // transfer (with `failure` set).
  bool header_line(std::string_view line) {
    if (in_body) return true;  // trailers
    if (line.starts_with("HTTP/")) {
      location_in_head_ = false;
      return true;
    }
    if (hosting::starts_with_ignoring_ascii_case(line, "location:")) {
      location_in_head_ = true;
      return true;
    }
    if (line != "\r\n" && line != "\n") return true;

    const auto [status, announced] = head_facts_();
    if (status < 200) return true;  // informational; the real head follows
    // libcurl follows any 3xx that names a target (or fails on the 11th or a non-https one).
    if (status >= 300 && status < 400 && location_in_head_) return true;
    if (status > 299) return fail(status_error(status));
    // An announced size over the limit is refused before any file exists.
    if (announced > 0 && static_cast<std::uint64_t>(announced) > limits.max_bytes)
      return fail("download request failed: " + too_large_text(limits.max_bytes), ErrorKind::too_large);
    if (auto opened = sink.open(); !opened) return fail("temp create: " + opened.error());
    in_body = true;
    last_body_piece = Clock::now();
    return true;
  }

  // False ends the transfer (with `failure` set).
  bool body_piece(std::span<const char> piece) {
    if (!in_body) return true;  // the body of a redirect that is being followed
    last_body_piece = Clock::now();
    if (piece.size() > limits.max_bytes - body_bytes_)
      return fail("temp write: " + too_large_text(limits.max_bytes), ErrorKind::too_large);
    body_bytes_ += piece.size();
    if (auto written = sink.write(piece); !written) return fail("temp write: " + written.error());
    return true;
  }

  // The answer once the transfer ended without an error of the connection's own.
  Result<void> outcome_of_clean_end() const {
    if (failure) return zelvo::failure(*failure, failure_kind);
    if (!in_body) return zelvo::failure("download request failed: the response ended before its head");
    return success();
  }

  bool fail(std::string reason, ErrorKind kind = ErrorKind::failed) {
    failure = std::move(reason);
    failure_kind = kind;
    return false;
  }

  const DownloadLimits& limits;
  const DownloadSink& sink;
  std::stop_token stop;
  Clock::time_point started = Clock::now();
  bool in_body = false;                // the final 2xx head has arrived and the sink is open
  Clock::time_point last_body_piece;   // when the body last delivered bytes
  std::optional<std::string> failure;  // set right before a callback aborts the transfer
  ErrorKind failure_kind = ErrorKind::failed;

 private:
  HeadFacts head_facts_;
  bool location_in_head_ = false;  // the response being read names a redirect target
  std::uint64_t body_bytes_ = 0;   // handed to the sink so far
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  const size_t length = size * count;
  return static_cast<Transfer*>(user)->header_line({data, length}) ? length : 0;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
  const size_t length = size * count;
  return static_cast<Transfer*>(user)->body_piece({data, length}) ? length : CURL_WRITEFUNC_ERROR;
}

// libcurl calls this at least about once a second, also while nothing arrives: the two time limits
// live here so that a stall fails while a slow but steady body does not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.stop.stop_requested()) {
    transfer.failure = transfer.in_body ? "temp write: the download was cancelled"
                                        : "download request failed: the download was cancelled";
    return 1;
  }
  const auto now = Clock::now();
  if (!transfer.in_body && now - transfer.started >= transfer.limits.head_timeout) {
    transfer.failure = "download request failed: no response head within " + seconds_text(transfer.limits.head_timeout);
    return 1;
  }
  if (now - transfer.started >= transfer.limits.total_timeout) {
    transfer.failure = std::string(transfer.in_body ? "temp write: " : "download request failed: ") +
                       "the download took longer than " + seconds_text(transfer.limits.total_timeout);
    return 1;
  }
  if (transfer.in_body && now - transfer.last_body_piece >= transfer.limits.body_read_timeout) {
    transfer.failure = "temp write: no body data for " + seconds_text(transfer.limits.body_read_timeout);
    return 1;
  }
  return 0;
}

Result<void> configure(CURL* curl, const std::string& url, const DownloadLimits& limits, curl_slist* headers,
                       const ProxySettings& proxy, Transfer& transfer, char* error_buffer) {
  const auto connect_timeout_ms = static_cast<long>(limits.head_timeout.count());

  const CURLcode results[] = {
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer),
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str()),
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https"),
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L),
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L),
      curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)),
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers),
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L),
      // An empty proxy turns off libcurl's own reading of the environment.
      curl_easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.c_str()),
      curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy.no_proxy.c_str()),
      curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
      curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kCopyPieceSize)),
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms),
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_second),
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count())),
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line),
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer),
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_piece),
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer),
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L),
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress),
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer),
  };
  for (const CURLcode result : results) {
    if (result != CURLE_OK) return failure(curl_easy_strerror(result));
  }
  return success();
}

// The built-in roots are all the download trusts.
Result<void> trust_built_in_roots(CURL* curl) {
  // Handed over as a blob that libcurl copies.
  const std::string& roots = built_in_root_certificates_pem();
  curl_blob roots_blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
  for (const CURLoption option : {CURLOPT_CAINFO_BLOB, CURLOPT_PROXY_CAINFO_BLOB}) {
    const CURLcode result = curl_easy_setopt(curl, option, &roots_blob);
    if (result != CURLE_OK) return failure(curl_easy_strerror(result));
  }
  // A CA folder exists only in some TLS back ends (not in Schannel, on Windows): where there is none,
  // there is nothing to turn off, and the roots above are all there is to trust.
  for (const CURLoption option : {CURLOPT_CAPATH, CURLOPT_PROXY_CAPATH}) {
    const CURLcode result = curl_easy_setopt(curl, option, nullptr);
    if (result != CURLE_OK && result != CURLE_NOT_BUILT_IN) return failure(curl_easy_strerror(result));
  }
  return success();
}

// Revocation is checked as far as it can be: a revoked certificate still fails the download, but a
// revocation server that cannot be reached (blocked or down on many of the networks this product is
// for) does not. Schannel (Windows) only; the other TLS back ends ignore the flag.
Result<void> check_revocation_best_effort(CURL* curl) {
  for (const CURLoption option : {CURLOPT_SSL_OPTIONS, CURLOPT_PROXY_SSL_OPTIONS}) {
    const CURLcode result = curl_easy_setopt(curl, option, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (result != CURLE_OK) return failure(curl_easy_strerror(result));
  }
  return success();
}

using OwnedCurlUrl = OwnedPointer<CURLU, curl_url_cleanup>;
using OwnedCurlText = OwnedPointer<char, curl_free>;

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  const OwnedCurlText owned(text);
  return text;
}

}  // namespace

std::string too_large_text(std::uint64_t limit) {
  return "the installer is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::string url_as_contacted(const std::string& url) {
  const OwnedCurlUrl parsed(curl_url());
  // The flags the easy interface parses CURLOPT_URL with.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                              CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
    return {};
  const std::string host = url_part(parsed.get(), CURLUPART_HOST);
  if (host.empty()) return {};
  const std::string port = url_part(parsed.get(), CURLUPART_PORT);
  const std::string query = url_part(parsed.get(), CURLUPART_QUERY);
  const std::string fragment = url_part(parsed.get(), CURLUPART_FRAGMENT);
  return url_part(parsed.get(), CURLUPART_SCHEME) + "://" + host + (port.empty() ? "" : ":" + port) +
         url_part(parsed.get(), CURLUPART_PATH) + (query.empty() ? "" : "?" + query) +
         (fragment.empty() ? "" : "#" + fragment);
}

Result<void> download_installer(const std::string& url, const DownloadLimits& limits, const DownloadSink& sink,
                                std::stop_token stop, const std::optional<ProxySettings>& proxy) {
  static std::once_flag curl_ready;
  static CURLcode curl_init_result = CURLE_OK;
  std::call_once(curl_ready, [] { curl_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_init_result != CURLE_OK) return failure("http client: " + std::string(curl_easy_strerror(curl_init_result)));

  const OwnedCurl curl(curl_easy_init());
  if (!curl) return failure("http client: could not create the client");
  const OwnedCurlList headers(curl_slist_append(nullptr, "Accept: */*"));
  if (!headers) return failure("http client: out of memory");

  Transfer transfer{limits, sink, std::move(stop), [raw = curl.get()] {
                      ResponseHead head;
                      curl_easy_getinfo(raw, CURLINFO_RESPONSE_CODE, &head.status);
                      curl_off_t announced = -1;
                      if (curl_easy_getinfo(raw, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
                        head.announced_length = announced;
                      return head;
                    }};
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (auto configured = configure(curl.get(), url, limits, headers.get(), proxy ? *proxy : proxy_settings_for_https(),
                                  transfer, error_buffer);
      !configured) {
    return failure("http client: " + configured.error());
  }
  if (auto trusted = trust_built_in_roots(curl.get()); !trusted) return failure("http client: " + trusted.error());
  if (auto revocation = check_revocation_best_effort(curl.get()); !revocation)
    return failure("http client: " + revocation.error());

  const CURLcode result = curl_easy_perform(curl.get());
  if (transfer.failure) return failure(std::move(*transfer.failure), transfer.failure_kind);
  // Our own deadlines answer above; a time-out once the request went out is the low-speed limit.
  curl_off_t request_sent = 0;
  if (result == CURLE_OPERATION_TIMEDOUT &&
      curl_easy_getinfo(curl.get(), CURLINFO_PRETRANSFER_TIME_T, &request_sent) == CURLE_OK && request_sent > 0) {
    return failure(std::string(transfer.in_body ? "temp write: " : "download request failed: ") +
                   "the server sent less than " + std::to_string(limits.low_speed_bytes_per_second) +
                   " bytes a second for " + std::to_string(limits.low_speed_time.count()) + " s");
  }
  if (result != CURLE_OK) {
    const std::string description = error_buffer[0] ? error_buffer : curl_easy_strerror(result);
    return failure((transfer.in_body ? "temp write: " : "download request failed: ") + description);
  }
  return transfer.outcome_of_clean_end();
}

#ifdef ZELVO_FUZZ_BUILD
struct ReceivedResponse::State {
  Transfer transfer;
};

ReceivedResponse::ReceivedResponse(const DownloadLimits& limits, const DownloadSink& sink,
                                   std::function<ResponseHead()> head)
    : state_(std::make_unique<State>(State{Transfer(limits, sink, {}, std::move(head))})) {}
ReceivedResponse::~ReceivedResponse() = default;
bool ReceivedResponse::header_line(std::string_view line) { return state_->transfer.header_line(line); }
bool ReceivedResponse::body_piece(std::span<const char> piece) { return state_->transfer.body_piece(piece); }
Result<void> ReceivedResponse::outcome() const { return state_->transfer.outcome_of_clean_end(); }
#endif

}  // namespace zelvo::host::update
