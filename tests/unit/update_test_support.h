// Helpers of the self-update tests: the local HTTPS server, plain listeners, a loop that runs posted
// tasks on the test's thread, the test signing key, folders and environment under the test's control.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/update/release_statement.h"
#include "shell/shell.h"

namespace zelvo::testing {

// The fixture server (tests/unit/fixtures/update_test_server.cjs), one per test process. It serves
// the test certificate of 127.0.0.1 on `port` and a certificate from no built-in root on `untrusted_port`.
class UpdateTestServer {
 public:
  static UpdateTestServer& shared();
  ~UpdateTestServer();
  int port() const { return port_; }
  int untrusted_port() const { return untrusted_port_; }
  std::string url(std::string_view path_and_query) const;

 private:
  UpdateTestServer();
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  int untrusted_port_ = 0;
};

// A TCP listener on 127.0.0.1 that nobody should reach; it tells whether anyone connected.
class UntouchedListener {
 public:
  UntouchedListener();
  ~UntouchedListener();
  int port() const { return port_; }
  bool was_connected() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A proxy that answers every tunnel request with 403 and remembers the first request line it got.
class RecordingProxy {
 public:
  RecordingProxy();
  ~RecordingProxy();
  int port() const { return port_; }
  std::optional<std::string> first_request_line() const;

 private:
  void serve();
  int fd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::optional<std::string> first_line_;
  std::jthread thread_;
};

// An event loop whose posted tasks run on the test's thread when it asks.
class TaskQueueLoop : public shell::EventLoop {
 public:
  void request_exit(int) override {}
  void post(std::function<void()> task) override;
  bool has_pending_tasks() const;
  // Runs posted tasks until `done` holds; fails the test when no task arrives for a minute.
  void run_until(const std::function<bool()>& done);

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> tasks_;
};

// Base64 of the Ed25519 signature of `bytes` by demo/certs/update-signing-key.pem, whose public half
// test builds carry as the update key.
std::string sign_with_test_key(std::string_view bytes);

// The lower-case hex SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// A release claim for `installer` whose statement (this program's identifier, `version`, the
// installer's size and digest) is signed with the test key.
host::update::ReleaseClaim signed_claim(std::string_view installer, const std::string& version = "5.1.0");

// A fresh folder of mode 0700 under the system's temporary folder, removed afterwards.
class TestFolder {
 public:
  explicit TestFolder(std::string_view label);
  ~TestFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets and unsets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every variable a download consults for its proxy.
inline constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
// Percent-encodes everything but unreserved characters, for a query value.
std::string url_encoded(std::string_view text);

}  // namespace zelvo::testing
