// The user's proxy for the service: which texts are taken, how the choice is kept in the data
// folder (real files), and which proxy the update download then takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_table_harness.h"
#include "host/download_proxy.h"
#include "host/local_proxy_finder.h"
#include "host/proxy_address.h"
#include "host/service_proxy_setting.h"
#include "result_text.h"
#include "shell/linux/posix_data_files.h"

namespace {

using namespace zelvo;
using host::parse_proxy_address;

TEST(ProxyAddressTest, TakesSocks5AndHttpHostPortAndWritesThemPlainly) {
  const struct {
    const char* text;
    const char* url;
  } cases[] = {
      {"socks5://127.0.0.1:12334", "socks5://127.0.0.1:12334"},
      {"  HTTP://Proxy.Example.org:8080/ ", "http://proxy.example.org:8080"},
      {"socks5://[::1]:1080", "socks5://[::1]:1080"},
      {"http://localhost:65535", "http://localhost:65535"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_proxy_address(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->url(), c.url) << c.text;
  }
}

TEST(ProxyAddressTest, RefusesAnythingElseWithTheProxyRefusedKind) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "the address is empty"},
      {"127.0.0.1:1080", "write the address as socks5://host:port or http://host:port"},
      {"https://proxy:443", "only socks5:// and http:// proxies can be used"},
      {"socks4://proxy:1080", "only socks5:// and http:// proxies can be used"},
      {"socks5://user:secret@proxy:1080", "a user name or password is not kept"},
      {"http://proxy:8080/path", "the address has more than a host and a port"},
      {"http://proxy:8080?x=1", "the address has more than a host and a port"},
      {"http://proxy", "the address needs a port (host:port)"},
      {"socks5://[::1]", "the address needs a port (host:port)"},
      {"http://proxy:0", "the port must be a number from 1 to 65535"},
      {"http://proxy:65536", "the port must be a number from 1 to 65535"},
      {"http://proxy:80a", "the port must be a number from 1 to 65535"},
      {"http://:8080", "the host is not a valid name or address"},
      {"http://-bad-.host:8080", "the host is not a valid name or address"},
      {"http://a..b:8080", "the host is not a valid name or address"},
      {"http://pro xy:8080", "the host is not a valid name or address"},
      {"socks5://[zz]:1080", "the host is not a valid name or address"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_proxy_address(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), std::string("proxy refused: ") + c.reason) << c.text;
    EXPECT_EQ(parsed.kind(), ErrorKind::proxy_refused) << c.text;
  }
}

class ServiceProxySettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zelvo-proxy-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path file() const { return folder_ / "Zelvo VPN" / host::kServiceProxyFileName; }
  std::string stored() const {
    std::ifstream in(file());
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void note(const std::string& line) { notes.push_back(line); }

  std::filesystem::path folder_;
  static inline std::vector<std::string> notes;
};

TEST_F(ServiceProxySettingTest, AChoiceIsStoredInTheDataFolderAndReadAtTheNextStart) {
  shell::posix::PosixDataFiles files((folder_ / "Zelvo VPN").string());
  {
    host::ServiceProxySetting setting(files, &note);
    EXPECT_EQ(setting.current(), std::nullopt);  // nothing stored: directly
    ASSERT_EQ(zelvo::testing::error_of(setting.choose(*parse_proxy_address("socks5://127.0.0.1:10808"))), std::nullopt);
    EXPECT_EQ(stored(), "socks5://127.0.0.1:10808\n");
    EXPECT_EQ(std::filesystem::status(file().parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
  host::ServiceProxySetting again(files, &note);
  ASSERT_TRUE(again.current());
  EXPECT_EQ(again.current()->url(), "socks5://127.0.0.1:10808");
  // Directly again: the file goes.
  ASSERT_EQ(zelvo::testing::error_of(again.choose(std::nullopt)), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(host::ServiceProxySetting(files, &note).current(), std::nullopt);
}

TEST_F(ServiceProxySettingTest, AStoredTextThatIsNoUsableProxyMeansDirectlyAndIsNoted) {
  shell::posix::PosixDataFiles files((folder_ / "Zelvo VPN").string());
  std::filesystem::create_directories(file().parent_path());
  for (const std::string& written : {std::string("http://user:pw@proxy:8080\n"), std::string(4096, 'x')}) {
    std::ofstream(file()) << written;
    notes.clear();
    host::ServiceProxySetting setting(files, &note);
    EXPECT_EQ(setting.current(), std::nullopt);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].find("connecting directly") != std::string::npos) << notes[0];
    // The secret of a tampered file never reaches the log.
    EXPECT_EQ(notes[0].find("pw"), std::string::npos) << notes[0];
  }
}

TEST_F(ServiceProxySettingTest, AChoiceThatCannotBeStoredIsNotHeld) {
  // The data folder's place is taken by a file: nothing can be written below it.
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "Zelvo VPN") << "not a folder";
  shell::posix::PosixDataFiles files((folder_ / "Zelvo VPN").string());
  host::ServiceProxySetting setting(files, &note);
  const Result<void> chosen = setting.choose(*parse_proxy_address("http://127.0.0.1:8080"));
  ASSERT_FALSE(chosen);
  EXPECT_TRUE(chosen.error().starts_with("proxy setting not saved: ")) << chosen.error();
  EXPECT_EQ(setting.current(), std::nullopt);
}

class FixedSystemProxy : public shell::SystemProxy {
 public:
  explicit FixedSystemProxy(Result<std::string> answer) : answer_(std::move(answer)) {}
  Result<std::string> proxy_for_url(const std::string& url) override {
    asked.push_back(url);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  Result<std::string> answer_;
};

TEST_F(ServiceProxySettingTest, TheDownloadTakesTheUsersProxyElseTheSystemsElseTheEnvironments) {
  shell::posix::PosixDataFiles files((folder_ / "Zelvo VPN").string());
  host::ServiceProxySetting setting(files, &note);
  const std::string url = "https://service.example/downloads/setup.exe";
  const struct {
    const char* name;
    const char* chosen;                         // the user's setting; null: directly
    std::optional<Result<std::string>> system;  // nothing: no system resolver
    std::optional<std::string> proxy;           // what the download goes through; nothing: the environment's
  } cases[] = {
      {"the user's SOCKS5 proxy resolves names itself", "socks5://127.0.0.1:12334",
       Result<std::string>("http://corp:3128"), "socks5h://127.0.0.1:12334"},
      {"the user's HTTP proxy", "http://127.0.0.1:10809", std::nullopt, "http://127.0.0.1:10809"},
      {"the system's proxy", nullptr, Result<std::string>("http://corp:3128"), "http://corp:3128"},
      {"the system says direct", nullptr, Result<std::string>(""), ""},
      {"the system cannot tell", nullptr, Result<std::string>(failure("no resolver")), std::nullopt},
      {"no system resolver", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(zelvo::testing::error_of(
                  setting.choose(c.chosen ? std::optional(*parse_proxy_address(c.chosen)) : std::nullopt)),
              std::nullopt);
    std::optional<FixedSystemProxy> system;
    if (c.system) system.emplace(*c.system);
    const host::update::ProxyLookup lookup = host::download_proxy_lookup(setting, system ? &*system : nullptr);
    const std::optional<host::update::ProxySettings> proxy = lookup(url);
    EXPECT_EQ(proxy ? std::optional(proxy->proxy) : std::nullopt, c.proxy) << c.name;
    if (proxy) {
      EXPECT_EQ(proxy->no_proxy, "") << c.name;
    }
    if (system && !c.chosen) {
      EXPECT_EQ(system->asked, std::vector<std::string>{url}) << c.name;
    }
  }
}

TEST(LocalProxyFinderTest, ReadsTheServiceOriginAndTestPortLists) {
  const auto target = host::probe_target_of_origin("https://127.0.0.1:18502");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host, "127.0.0.1");
  EXPECT_EQ(target->port, 18502);
  const auto standard = host::probe_target_of_origin("https://api.zelvovpn.com");
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->host, "api.zelvovpn.com");
  EXPECT_EQ(standard->port, 443);
  EXPECT_FALSE(host::probe_target_of_origin("http://api.zelvovpn.com"));
  EXPECT_EQ(host::parse_port_list("7890,12334"), (std::vector<std::uint16_t>{7890, 12334}));
  for (const char* bad : {"", "7890,", "0", "65536", "80,x"}) EXPECT_FALSE(host::parse_port_list(bad)) << bad;
}

// The three rows as the page calls them: a text that is no usable proxy is refused with its code
// and nothing is kept; a good one is kept in the data folder; null goes back to directly.
TEST(ServiceProxyCommandsTest, TheRowsCheckKeepAndClearTheUsersProxy) {
  zelvo::testing::FakeDesktop desktop;
  zelvo::testing::CommandTableHarness harness(desktop);
  const auto refused = harness.run("set_service_proxy", {{"proxy", "127.0.0.1:1080"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(hosting::error_code(refused.kind()), "proxy_refused");
  EXPECT_EQ(harness.run("set_service_proxy", {{"proxy", 1080}}).kind(), ErrorKind::invalid_arguments);
  EXPECT_TRUE(harness.data_files.files.empty());

  const auto chosen = harness.run("set_service_proxy", {{"proxy", " SOCKS5://127.0.0.1:12334 "}});
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->at("proxy"), "socks5://127.0.0.1:12334");
  const auto read = harness.run("get_service_proxy");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at("proxy"), "socks5://127.0.0.1:12334");
  EXPECT_EQ(harness.data_files.files.count(host::kServiceProxyFileName), 1u);

  const auto direct = harness.run("set_service_proxy", {{"proxy", nullptr}});
  ASSERT_TRUE(direct);
  EXPECT_TRUE(direct->at("proxy").is_null());
  EXPECT_TRUE(harness.run("get_service_proxy")->at("proxy").is_null());
}

}  // namespace
