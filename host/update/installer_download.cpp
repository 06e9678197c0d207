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

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  Transfer(const DownloadLimits& limits, const DownloadSink& sink, std::stop_token stop, CURL* curl)
      : limits(limits), sink(sink), stop(std::move(stop)), curl(curl) {}
  const DownloadLimits& limits;
  const DownloadSink& sink;
  std::stop_token stop;
  CURL* curl;
  Clock::time_point started = Clock::now();
  bool location_in_head = false;       // the response being read names a redirect target
  bool in_body = false;                // the final 2xx head has arrived and the sink is open
  Clock::time_point last_body_piece;   // when the body last delivered bytes
  std::uint64_t body_bytes = 0;        // handed to the sink so far
  std::optional<std::string> failure;  // set by a callback right before it aborts the transfer
  ErrorKind failure_kind = ErrorKind::failed;
};

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

std::string status_error(long status) {
  const auto phrase = standard_reason_phrase(status);
  return "download HTTP " + std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

// Sees every header line of every response, redirects included. The end of the final head is where
// the status is judged and the sink opened, so no file exists before a 2xx answer.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (transfer.in_body) return length;  // trailers
  if (line.starts_with("HTTP/")) {
    transfer.location_in_head = false;
    return length;
  }
  if (hosting::starts_with_ignoring_ascii_case(line, "location:")) {
    transfer.location_in_head = true;
    return length;
  }
  if (line != "\r\n" && line != "\n") return length;

  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;  // informational; the real head follows
  // libcurl follows any 3xx that names a target (or fails on the 11th or a non-https one).
  if (status >= 300 && status < 400 && transfer.location_in_head) return length;
  if (status > 299) {
    transfer.failure = status_error(status);
    return 0;
  }
  // An announced size over the limit is refused before any file exists.
  curl_off_t announced = -1;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
      static_cast<std::uint64_t>(announced) > transfer.limits.max_bytes) {
    transfer.failure = "download request failed: " + too_large_text(transfer.limits.max_bytes);
    transfer.failure_kind = ErrorKind::too_large;
    return 0;
  }
  if (auto opened = transfer.sink.open(); !opened) {
    transfer.failure = "temp create: " + opened.error();
    return 0;
  }
  transfer.in_body = true;
  transfer.last_body_piece = Clock::now();
  return length;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.in_body) return length;  // the body of a redirect that is being followed
  transfer.last_body_piece = Clock::now();
  if (length > transfer.limits.max_bytes - transfer.body_bytes) {
    transfer.failure = "temp write: " + too_large_text(transfer.limits.max_bytes);
    transfer.failure_kind = ErrorKind::too_large;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body_bytes += length;
  if (auto written = transfer.sink.write({data, length}); !written) {
    transfer.failure = "temp write: " + written.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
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

namespace {

#ifdef ZELVO_FUZZ_BUILD
// The fuzzer's connections: already connected, so libcurl connects nothing itself.
curl_socket_t open_given_connection(void* connect, curlsocktype, curl_sockaddr*) {
  return (*static_cast<const std::function<int()>*>(connect))();
}
int already_connected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

// Plain http to whatever `connect` gives, every host name meaning 127.0.0.1 (no name lookups).
Result<void> use_given_connections(CURL* curl, const std::function<int()>& connect, curl_slist* connect_to) {
  const CURLcode results[] = {
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http"),
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http"),
      curl_easy_setopt(curl, CURLOPT_PROXY, ""),
      curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to),
      curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_given_connection),
      curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &connect),
      curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, already_connected),
  };
  for (const CURLcode result : results) {
    if (result != CURLE_OK) return failure(curl_easy_strerror(result));
  }
  return success();
}
#endif

Result<void> run_download(const std::string& url, const DownloadLimits& limits, const DownloadSink& sink,
                          std::stop_token stop, const std::optional<ProxySettings>& proxy,
                          const std::function<int()>* connect) {
  static std::once_flag curl_ready;
  static CURLcode curl_init_result = CURLE_OK;
  std::call_once(curl_ready, [] { curl_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_init_result != CURLE_OK) return failure("http client: " + std::string(curl_easy_strerror(curl_init_result)));

  const OwnedCurl curl(curl_easy_init());
  if (!curl) return failure("http client: could not create the client");
  const OwnedCurlList headers(curl_slist_append(nullptr, "Accept: */*"));
  if (!headers) return failure("http client: out of memory");

  Transfer transfer{limits, sink, std::move(stop), curl.get()};
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (auto configured = configure(curl.get(), url, limits, headers.get(), proxy ? *proxy : proxy_settings_for_https(),
                                  transfer, error_buffer);
      !configured) {
    return failure("http client: " + configured.error());
  }
  // The fuzzer's plain connections need no roots (and copying them would be most of its time).
  if (!connect) {
    if (auto trusted = trust_built_in_roots(curl.get()); !trusted) return failure("http client: " + trusted.error());
    if (auto revocation = check_revocation_best_effort(curl.get()); !revocation)
      return failure("http client: " + revocation.error());
  }
#ifdef ZELVO_FUZZ_BUILD
  const OwnedCurlList connect_to(curl_slist_append(nullptr, "::127.0.0.1:"));
  if (connect) {
    if (auto given = use_given_connections(curl.get(), *connect, connect_to.get()); !given)
      return failure("http client: " + given.error());
  }
#else
  (void)connect;
#endif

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
  if (!transfer.in_body) return failure("download request failed: the response ended before its head");
  return success();
}

}  // namespace

Result<void> download_installer(const std::string& url, const DownloadLimits& limits, const DownloadSink& sink,
                                std::stop_token stop, const std::optional<ProxySettings>& proxy) {
  return run_download(url, limits, sink, std::move(stop), proxy, nullptr);
}

#ifdef ZELVO_FUZZ_BUILD
Result<void> download_over_given_connections(const std::string& url, const DownloadLimits& limits,
                                             const DownloadSink& sink, const std::function<int()>& connect) {
  return run_download(url, limits, sink, {}, std::nullopt, &connect);
}
#endif

}  // namespace zelvo::host::update
