#include "update_test_support.h"

#include "hosting/app_identity.h"
#include "zelvo_build_settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zelvo::testing {
namespace fs = std::filesystem;
namespace {

int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("listen failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool readable_within(int fd, int timeout_ms) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, timeout_ms) > 0;
}

}  // namespace

UpdateTestServer& UpdateTestServer::shared() {
  static UpdateTestServer server;
  return server;
}

UpdateTestServer::UpdateTestServer() {
  int to_server[2], from_server[2];
  if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  const std::string certs = ZELVO_SOURCE_DIR "/demo/certs/";
  const std::string fixtures = ZELVO_SOURCE_DIR "/tests/unit/fixtures/";
  const std::vector<std::string> arguments = {"node",
                                              fixtures + "update_test_server.cjs",
                                              certs + "server.pem",
                                              certs + "server-key.pem",
                                              fixtures + "update_untrusted_server.pem",
                                              fixtures + "update_untrusted_server-key.pem"};
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_server[0]);
  ::close(from_server[1]);
  if (error != 0) throw std::runtime_error("node could not be started");
  pid_ = pid;
  stdin_fd_ = to_server[1];

  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos && readable_within(from_server[0], 60'000) &&
         ::read(from_server[0], &c, 1) == 1) {
    line.push_back(c);
  }
  ::close(from_server[0]);
  if (std::sscanf(line.c_str(), "%d %d", &port_, &untrusted_port_) != 2) {
    throw std::runtime_error("the test server did not report its ports: " + line);
  }
}

UpdateTestServer::~UpdateTestServer() {
  ::close(stdin_fd_);  // the server ends when its input closes
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string UpdateTestServer::url(std::string_view path_and_query) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

UntouchedListener::UntouchedListener() { fd_ = listen_on_loopback(port_); }
UntouchedListener::~UntouchedListener() { ::close(fd_); }
// A connection is complete in the backlog as soon as the client's connect returns.
bool UntouchedListener::was_connected() const { return readable_within(fd_, 0); }

RecordingProxy::RecordingProxy() {
  fd_ = listen_on_loopback(port_);
  thread_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (readable_within(fd_, 50)) serve();
    }
  });
}

RecordingProxy::~RecordingProxy() {
  thread_.request_stop();
  thread_.join();
  ::close(fd_);
}

void RecordingProxy::serve() {
  const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos && readable_within(client, 10'000)) {
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  {
    std::lock_guard lock(mutex_);
    if (!first_line_) first_line_ = request.substr(0, request.find("\r\n"));
  }
  const std::string_view answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)!::write(client, answer.data(), answer.size());
  ::close(client);
}

std::optional<std::string> RecordingProxy::first_request_line() const {
  std::lock_guard lock(mutex_);
  return first_line_;
}

void TaskQueueLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  arrived_.notify_all();
}

bool TaskQueueLoop::has_pending_tasks() const {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

void TaskQueueLoop::run_until(const std::function<bool()>& done) {
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_for(lock, std::chrono::minutes(1), [this] { return !tasks_.empty(); })) {
        FAIL() << "no task was posted for a minute";
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

std::string sign_with_test_key(std::string_view bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> pem(std::fopen(ZELVO_SOURCE_DIR "/demo/certs/update-signing-key.pem", "r"),
                                            &std::fclose);
  if (!pem) throw std::runtime_error("no test signing key");
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(PEM_read_PrivateKey(pem.get(), nullptr, nullptr, nullptr),
                                                     &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  size_t signature_length = sizeof signature;
  if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &signature_length, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  unsigned char base64[4 * ((sizeof signature + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(base64, signature, static_cast<int>(signature_length));
  return std::string(reinterpret_cast<const char*>(base64), static_cast<size_t>(length));
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

host::update::ReleaseClaim signed_claim(std::string_view installer, const std::string& version) {
  const std::string digest = sha256_hex(installer);
  const std::string statement = host::update::release_statement_text({.product = hosting::kIdentifier,
                                                                      .platform = build::kReleasePlatform,
                                                                      .channel = "stable",
                                                                      .version = version,
                                                                      .size = installer.size(),
                                                                      .sha256_hex = digest});
  return {.product = std::nullopt,
          .platform = std::nullopt,
          .channel = std::nullopt,
          .version = version,
          .size = installer.size(),
          .sha256 = digest,
          .signature = sign_with_test_key(statement)};
}

TestFolder::TestFolder(std::string_view label) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "zelvo-" + std::string(label) + "-" + std::to_string(::getpid());
  if (test) name += std::string("-") + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path_ = fs::temp_directory_path() / name;
  fs::remove_all(path_);
  fs::create_directories(path_);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ScopedEnvironment::~ScopedEnvironment() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnvironment::remember(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string url_encoded(std::string_view text) {
  std::string encoded;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded.push_back(static_cast<char>(c));
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  return encoded;
}

}  // namespace zelvo::testing
