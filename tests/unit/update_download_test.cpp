#include "host/update/installer_download.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "update_test_support.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;
using host::update::download_installer;
using host::update::DownloadLimits;
using host::update::DownloadSink;

// Roomy enough for a loaded machine; the cases about the limits shorten them.
constexpr DownloadLimits kTestLimits{.head_timeout = 10s, .body_read_timeout = 10s};

// Collects the body in memory and records how the download used it.
struct MemorySink {
  bool opened = false;
  std::string body;
  std::size_t largest_piece = 0;
  std::optional<std::string> open_failure, write_failure;

  DownloadSink sink() {
    return {
        .open = [this]() -> Result<void> {
          opened = true;
          if (open_failure) return failure(*open_failure);
          return success();
        },
        .write = [this](std::span<const char> piece) -> Result<void> {
          if (write_failure) return failure(*write_failure);
          body.append(piece.data(), piece.size());
          largest_piece = std::max(largest_piece, piece.size());
          return success();
        },
    };
  }
};

class UpdateDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) environment_.unset(name);
  }

  std::optional<std::string> download(const std::string& url, MemorySink& memory,
                                      const DownloadLimits& limits = kTestLimits) {
    auto downloaded = download_installer(url, limits, memory.sink());
    if (downloaded) return std::nullopt;
    return downloaded.error();
  }

  std::string file_query(std::string_view content) {
    const auto path = folder_.path() / "served.bin";
    write_file(path, content);
    return "?path=" + url_encoded(path.string());
  }

  UpdateTestServer& server_ = UpdateTestServer::shared();
  ScopedEnvironment environment_;
  TestFolder folder_{"download"};
};

// The log names the host the downloader contacts, read by the downloader's own URL parser.
TEST(UrlAsContactedTest, NamesTheHostTheDownloaderContacts) {
  const struct {
    std::string url, contacted;
  } cases[] = {
      {"https://dl.zelvovpn.com/setup.exe?token=x#f", "https://dl.zelvovpn.com/setup.exe?token=x#f"},
      {"https://u:p@127.0.0.1:8443/a/../setup.exe", "https://127.0.0.1:8443/setup.exe"},
      {"https://127.0.0.1:1\\@evil.example/i", "https://evil.example/i"},
      {"https:///evil.example/x", "https://evil.example/x"},
      {"https://%65vil.example/x", "https://evil.example/x"},
      {"https://0x7f.1/x", "https://127.0.0.1/x"},
      {"https://a@b@c/", ""},
      {"https:\\\\evil.example/x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::update::url_as_contacted(c.url), c.contacted) << c.url;
}

TEST_F(UpdateDownloadTest, StatusOutside2xxFailsWithTheStandardReasonAndOpensNothing) {
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/status/404", "download HTTP 404 Not Found"},
      {"/status/404?reason=Gone%20Fishing", "download HTTP 404 Not Found"},  // the server's own phrase is not used
      {"/status/500", "download HTTP 500 Internal Server Error"},
      {"/status/304", "download HTTP 304 Not Modified"},  // a 3xx without a target is final
      {"/status/599", "download HTTP 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MemorySink memory;
    EXPECT_EQ(download(server_.url(c.path), memory), c.error);
    EXPECT_FALSE(memory.opened);
  }
}

TEST_F(UpdateDownloadTest, BodyArrivesWholeInPiecesOfAtMost8192Bytes) {
  std::string content(100'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  const std::string query = file_query(content);
  for (const std::string path : {"/file", "/redirect/10"}) {
    SCOPED_TRACE(path);
    MemorySink memory;
    EXPECT_EQ(download(server_.url(path + query), memory), std::nullopt);
    EXPECT_TRUE(memory.opened);
    EXPECT_EQ(memory.body, content);
    EXPECT_LE(memory.largest_piece, 8192u);
  }
}

TEST_F(UpdateDownloadTest, OnlyHttpsIsFollowedAndAtMostTenRedirects) {
  UntouchedListener plain;
  const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain.port()) + "/installer.exe";
  struct Case {
    std::string url;
    bool succeeds;
  };
  const Case cases[] = {
      {server_.url("/redirect/10" + file_query("installer")), true},
      {server_.url("/redirect/11" + file_query("installer")), false},
      {plain_url, false},
      {server_.url("/redirect-to?location=" + url_encoded(plain_url)), false},
      {"ftp://127.0.0.1:" + std::to_string(plain.port()) + "/installer.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    MemorySink memory;
    const auto error = download(c.url, memory);
    if (c.succeeds) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(memory.body, "installer");
    } else {
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->starts_with("download request failed: ")) << *error;
      EXPECT_FALSE(memory.opened);
    }
  }
  EXPECT_FALSE(plain.was_connected());
}

TEST_F(UpdateDownloadTest, ServerWhoseCertificateIsFromNoBuiltInRootIsRefused) {
  MemorySink memory;
  const auto error = download(
      "https://127.0.0.1:" + std::to_string(server_.untrusted_port()) + "/file" + file_query("installer"), memory);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("download request failed: ")) << *error;
  EXPECT_FALSE(memory.opened);
}

TEST_F(UpdateDownloadTest, StallsFailAtTheirStageWhileASlowSteadyBodyCompletes) {
  struct Case {
    std::string path;
    DownloadLimits limits;
    std::optional<std::string> error;
    bool opened;
    std::size_t body_size;
  };
  // The slow body takes 5 s in all, longer than either limit, with a piece every 250 ms.
  const Case cases[] = {
      {"/no-head",
       {.head_timeout = 2s, .body_read_timeout = 10s},
       "download request failed: no response head within 2 s",
       false,
       0},
      {"/stall", {.head_timeout = 10s, .body_read_timeout = 2s}, "temp write: no body data for 2 s", true, 1000},
      {"/slow?pieces=20&every_ms=250",
       {.head_timeout = 3s, .body_read_timeout = 3s},
       std::nullopt,
       true,
       20 * std::string_view("slow piece\n").size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MemorySink memory;
    EXPECT_EQ(download(server_.url(c.path), memory, c.limits), c.error);
    EXPECT_EQ(memory.opened, c.opened);
    EXPECT_EQ(memory.body.size(), c.body_size);
  }
}

TEST_F(UpdateDownloadTest, SizeCapAndOverallDeadlineEndTransfersThatWouldNotEnd) {
  struct Case {
    std::string name, path;
    DownloadLimits limits;
    std::string error;
    bool opened;
  };
  const std::string hundred_bytes = file_query(std::string(100, 'x'));
  const Case cases[] = {
      {"announced length over the cap",
       "/file" + hundred_bytes,
       {.head_timeout = 10s, .body_read_timeout = 10s, .max_bytes = 99},
       "download request failed: the installer is larger than the limit of 99 bytes",
       false},
      {"unannounced body growing past the cap",
       "/slow?pieces=20&every_ms=10",
       {.head_timeout = 10s, .body_read_timeout = 10s, .max_bytes = 50},
       "temp write: the installer is larger than the limit of 50 bytes",
       true},
      {"a drip that never stalls",
       "/slow?pieces=40&every_ms=250",
       {.head_timeout = 10s, .body_read_timeout = 10s, .total_timeout = 2s},
       "temp write: the download took longer than 2 s",
       true},
      {"a drip slower than the lowest rate kept",
       "/slow?pieces=40&every_ms=500",
       {.head_timeout = 10s, .body_read_timeout = 10s, .low_speed_time = 2s},
       "temp write: the server sent less than 1024 bytes a second for 2 s",
       true},
      {"no head within the overall deadline",
       "/no-head",
       {.head_timeout = 10s, .body_read_timeout = 10s, .total_timeout = 1s},
       "download request failed: the download took longer than 1 s",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySink memory;
    EXPECT_EQ(download(server_.url(c.path), memory, c.limits), c.error);
    EXPECT_EQ(memory.opened, c.opened);
    EXPECT_LE(memory.body.size(), c.limits.max_bytes);
  }
  // Exactly at the cap is fine.
  MemorySink memory;
  EXPECT_EQ(download(server_.url("/file" + hundred_bytes), memory,
                     {.head_timeout = 10s, .body_read_timeout = 10s, .max_bytes = 100}),
            std::nullopt);
  EXPECT_EQ(memory.body.size(), 100u);
}

TEST_F(UpdateDownloadTest, RequestIsAPlainHttp11GetWithOnlyAcceptOfOurOwn) {
  MemorySink memory;
  ASSERT_EQ(download(server_.url("/request"), memory), std::nullopt);
  const auto request = nlohmann::json::parse(memory.body);
  EXPECT_EQ(request["method"], "GET");
  EXPECT_EQ(request["version"], "1.1");
  std::set<std::string> names;
  const auto& raw = request["headers"];
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    names.insert(raw[i].get<std::string>());
    if (raw[i] == "Accept") {
      EXPECT_EQ(raw[i + 1], "*/*");
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept"}));
}

TEST_F(UpdateDownloadTest, SinkFailuresCarryTheirStagePrefix) {
  struct Case {
    bool fail_open;
    std::string error;
  };
  const Case cases[] = {
      {true, "temp create: Permission denied"},
      {false, "temp write: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    MemorySink memory;
    (c.fail_open ? memory.open_failure : memory.write_failure) = c.error.substr(c.error.find(": ") + 2);
    EXPECT_EQ(download(server_.url("/file" + file_query("installer")), memory), c.error);
  }
}

TEST_F(UpdateDownloadTest, ProxyComesFromTheEnvironmentInEitherCase) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> variables;  // "PROXY" stands for the proxy's URL
    bool through_proxy;
  };
  const Case cases[] = {
      {{}, false},
      {{{"HTTPS_PROXY", "PROXY"}}, true},
      {{{"https_proxy", "PROXY"}}, true},
      {{{"ALL_PROXY", "PROXY"}}, true},
      {{{"all_proxy", "PROXY"}}, true},
      {{{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false},
      {{{"https_proxy", "PROXY"}, {"no_proxy", "127.0.0.1"}}, false},
      {{{"HTTP_PROXY", "PROXY"}}, false},  // for http targets only
  };
  const std::string url = server_.url("/file" + file_query("installer"));
  for (const auto& c : cases) {
    RecordingProxy proxy;
    ScopedEnvironment variables;
    std::string trace;
    for (const auto& [name, value] : c.variables) {
      variables.set(name, value == "PROXY" ? "http://127.0.0.1:" + std::to_string(proxy.port()) : value);
      trace += name + " ";
    }
    SCOPED_TRACE(trace);
    MemorySink memory;
    const auto error = download(url, memory);
    if (c.through_proxy) {
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->starts_with("download request failed: ")) << *error;
      EXPECT_EQ(proxy.first_request_line(), "CONNECT 127.0.0.1:" + std::to_string(server_.port()) + " HTTP/1.1");
    } else {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(proxy.first_request_line(), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace zelvo::testing
