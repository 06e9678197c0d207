// The system's proxy for the update download, read from the user's Internet settings in Wine's real
// registry, the way the settings dialog writes them (ProxyEnable, ProxyServer, ProxyOverride,
// AutoConfigURL); Wine's WinHTTP fetches and runs the auto-configuration script.
#include <winsock2.h>
// <windows.h> after Winsock.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/win32/winhttp_system_proxy.h"

namespace zelvo::win32 {
namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Each test starts with these four values absent and ends with them put back. A value that a new
// test writes must be listed here too, or it would outlast the test in the user's registry.
const wchar_t* const kValues[] = {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"};

// An empty `stored` means the value did not exist, which differs from a value of zero bytes. The
// type is kept beside the raw bytes so that the value goes back exactly as it was.
struct SavedValue {
  const wchar_t* name;
  std::optional<std::pair<DWORD, std::vector<BYTE>>> stored;
};

// Opens the key, or creates it when the user has none yet. The caller owns the handle, and
// TearDown closes it.
HKEY settings_key() {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  return key;
}

class SystemProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = settings_key();
    for (const wchar_t* name : kValues) {
      SavedValue value{name, std::nullopt};
      DWORD type = 0, size = 0;
      // The first query passes no buffer and learns only the type and size; the second fills a
      // buffer of that size.
      if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<BYTE> bytes(size);
        RegQueryValueExW(key_, name, nullptr, &type, bytes.data(), &size);
        value.stored = std::make_pair(type, bytes);
      }
      saved_.push_back(value);
      // Deleted only after it was saved. For a value that was absent the call just fails, and the
      // result is ignored.
      RegDeleteValueW(key_, name);
    }
  }
  void TearDown() override {
    for (const SavedValue& value : saved_) {
      // Deleting first also clears a value that the test added and that had not existed before.
      RegDeleteValueW(key_, value.name);
      if (value.stored)
        RegSetValueExW(key_, value.name, 0, value.stored->first, value.stored->second.data(),
                       static_cast<DWORD>(value.stored->second.size()));
    }
    RegCloseKey(key_);
  }

  // An ASSERT in a helper leaves only the helper: the test is marked failed but runs on.
  void set_number(const wchar_t* name, DWORD number) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
  }
  void set_text(const wchar_t* name, const std::wstring& text) {
    // The registry counts bytes and the text's closing NUL belongs to them: nine characters take
    // (9 + 1) * 2 = 20 bytes.
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // An empty result means a direct connection, so a failed lookup returns "<failed>" instead and
  // cannot pass for one.
  static std::string proxy_for(const std::string& url) {
    Result<std::string> proxy = WinHttpSystemProxy().proxy_for_url(url);
    EXPECT_TRUE(proxy.ok()) << (proxy.ok() ? "" : proxy.error());
    return proxy.ok() ? proxy.value() : "<failed>";
  }

 private:
  HKEY key_ = nullptr;
  std::vector<SavedValue> saved_;
};

TEST_F(SystemProxyTest, NoSettingsMeansADirectConnection) { EXPECT_EQ(proxy_for("https://api.example/"), ""); }

TEST_F(SystemProxyTest, TheEnabledProxyServesHttpsExceptTheBypassedHosts) {
  set_number(L"ProxyEnable", 1);
  set_text(L"ProxyServer", L"http=plain.example:80;https=proxy.example:3128");
  set_text(L"ProxyOverride", L"<local>;*.corp.example");
  EXPECT_EQ(proxy_for("https://api.example/v1/status"), "http://proxy.example:3128");
  EXPECT_EQ(proxy_for("https://updates.corp.example/zelvo.exe"), "");
  // "intranet" has no dot, so <local> bypasses the proxy for it; the host above matches
  // *.corp.example.
  EXPECT_EQ(proxy_for("https://intranet/zelvo.exe"), "");
}

TEST_F(SystemProxyTest, OneServerForEveryScheme) {
  set_number(L"ProxyEnable", 1);
  set_text(L"ProxyServer", L"127.0.0.1:8888");
  EXPECT_EQ(proxy_for("https://api.example/"), "http://127.0.0.1:8888");
}

TEST_F(SystemProxyTest, AServerLeftBehindWhileTheProxyIsOffIsNotUsed) {
  set_number(L"ProxyEnable", 0);
  set_text(L"ProxyServer", L"proxy.example:3128");
  EXPECT_EQ(proxy_for("https://api.example/"), "");
}

// Serves one auto-configuration script over HTTP on 127.0.0.1 to every request, until destroyed.
class ScriptServer {
 public:
  explicit ScriptServer(std::string script) : script_(std::move(script)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The port is still zero here, so the system picks a free one, and getsockname reads it back.
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener and the script. The socket already listens,
    // so a client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptServer() {
    // Must come before the join: serve() leaves its loop only when accept() fails, so joining
    // first would wait forever.
    closesocket(listener_);  // ends accept()
    thread_.join();
    WSACleanup();
  }
  std::wstring url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/proxy.pac"; }
  unsigned short port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void serve() {
    for (;;) {
      const SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      char request[4096];
      // The request is read but not looked at: whatever its path, the answer is the script.
      recv(client, request, sizeof request, 0);
      ++requests_;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
          "Content-Length: " +
          std::to_string(script_.size()) + "\r\nConnection: close\r\n\r\n" + script_;
      send(client, answer.data(), static_cast<int>(answer.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  std::string script_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  // Counted on the server's thread and read on the test's.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST_F(SystemProxyTest, TheAutoConfigurationScriptDecidesPerHost) {
  // The script's first choice is what counts: "PROXY script-proxy.example:3128; DIRECT" gives only
  // the proxy, and a lone "DIRECT" gives the empty string.
  ScriptServer server(R"(function FindProxyForURL(url, host) {
  if (shExpMatch(host, "*.corp.example")) return "DIRECT";
  return "PROXY script-proxy.example:3128; DIRECT";
})");
  set_text(L"AutoConfigURL", server.url());
  // A manual server beside the script: the script wins.
  set_number(L"ProxyEnable", 1);
  set_text(L"ProxyServer", L"manual.example:8080");
  EXPECT_EQ(proxy_for("https://api.example/"), "http://script-proxy.example:3128");
  EXPECT_EQ(proxy_for("https://updates.corp.example/"), "");
  EXPECT_GE(server.requests(), 1);
}

TEST_F(SystemProxyTest, AScriptThatCannotBeFetchedIsAFailureNotADirectConnection) {
  unsigned short unused_port = 0;
  {
    // Lives just long enough to be given a port. Once the block ends nothing listens there, so the
    // script's address refuses connections.
    const ScriptServer closed("");
    unused_port = closed.port();
  }
  set_text(L"AutoConfigURL", L"http://127.0.0.1:" + std::to_wstring(unused_port) + L"/proxy.pac");
  // Asked directly, because proxy_for would itself record the expected error as a test failure.
  EXPECT_FALSE(WinHttpSystemProxy().proxy_for_url("https://api.example/").ok());
}

}  // namespace
}  // namespace zelvo::win32
