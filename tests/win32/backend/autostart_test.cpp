// The Run-key autostart against Wine's real registry; the access-denied case through a fake create
// call, since Wine ignores registry permissions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/win32/win32_autostart.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

// Drives RunKeyAutostart against the current user's Run key and reads the result back with plain
// registry calls, so the checks see what is stored as well as what the class reports. The fixture
// disables the value before and after each test, so the tests can share one value name in any
// order. The last test swaps in registry functions that refuse, and checks which step the error
// names.
constexpr wchar_t kValue[] = L"DiverIVE";

struct StoredValue {
  DWORD type = 0;
  std::wstring data;  // as stored, terminating NUL included
};

// A missing key, a missing value and a failed read all come back as nullopt. The value is queried
// twice, first without a buffer to learn its size and type, then for the data.
std::optional<StoredValue> read_value() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  StoredValue stored;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, kValue, nullptr, &stored.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    // The registry counts bytes and the string counts wchar_t: "ab" with its NUL is 6 bytes, so 3
    // characters.
    stored.data.resize(size / sizeof(wchar_t));
    status = RegQueryValueExW(key, kValue, nullptr, &stored.type, reinterpret_cast<BYTE*>(stored.data.data()), &size);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return stored;
}

// The byte count is separate from the data so that a test can store lengths the class itself would
// not write. ASSERT_EQ returns from the function it stands in, which is why this one returns void.
void write_raw_value(DWORD type, const std::wstring& data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, kValue, 0, type, reinterpret_cast<const BYTE*>(data.c_str()), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

class RunKeyAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { RunKeyAutostart(kValue).disable(); }
  void TearDown() override { RunKeyAutostart(kValue).disable(); }
};

TEST_F(RunKeyAutostartTest, EnableStoresTheQuotedPathAsRegSzAndDisableRemovesIt) {
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"plain path", "C:\\Zelvo\\zelvo-vpn.exe"},
      {"spaces", "C:\\Program Files\\Zelvo VPN\\zelvo-vpn.exe"},
      {"spaces and Cyrillic", "C:\\users\\Пользователь\\Мои программы\\Зелво VPN\\zelvo-vpn.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunKeyAutostart autostart(kValue);
    EXPECT_FALSE(autostart.is_enabled());
    const auto enabled = autostart.enable(c.path);
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_TRUE(autostart.is_enabled());
    const auto stored = read_value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    // The size given to the registry counts the terminating NUL.
    EXPECT_EQ(stored->data, L"\"" + to_wide(c.path) + L"\" --minimized" + std::wstring(1, L'\0'));
    autostart.disable();
    EXPECT_FALSE(autostart.is_enabled());
    EXPECT_FALSE(read_value());
  }
}

TEST_F(RunKeyAutostartTest, DisableWithoutTheValueIsQuiet) {
  RunKeyAutostart autostart(kValue);
  autostart.disable();
  autostart.disable();
  EXPECT_FALSE(autostart.is_enabled());
}

TEST_F(RunKeyAutostartTest, AValueWithZeroLengthDataIsOff) {
  // Zero bytes means not even a NUL is stored, unlike an ordinary empty string, which takes 2
  // bytes.
  write_raw_value(REG_SZ, L"", 0);
  EXPECT_FALSE(RunKeyAutostart(kValue).is_enabled());
}

// The stale value is also the form older versions wrote: without the quiet start's argument.
TEST_F(RunKeyAutostartTest, AnyNonEmptyValueIsOnAndEnablingReplacesAStalePath) {
  const std::wstring stale = L"\"D:\\old place\\zelvo-vpn.exe\"";
  // The extra character is the NUL that c_str() supplies after the text.
  write_raw_value(REG_SZ, stale, static_cast<DWORD>((stale.size() + 1) * sizeof(wchar_t)));
  RunKeyAutostart autostart(kValue);
  EXPECT_TRUE(autostart.is_enabled());
  ASSERT_TRUE(autostart.enable("C:\\new place\\zelvo-vpn.exe").ok());
  const auto stored = read_value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, std::wstring(L"\"C:\\new place\\zelvo-vpn.exe\" --minimized") + L'\0');
}

// The parameters and the WINAPI convention must match RegCreateKeyExW, since the address of this
// function takes its place in RunKeyRegistry.
LSTATUS WINAPI deny_create(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY, LPDWORD) {
  return ERROR_ACCESS_DENIED;
}
LSTATUS WINAPI deny_set(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }

TEST_F(RunKeyAutostartTest, RefusedRegistryCallsGiveTheirStepAndStatus) {
  RunKeyRegistry no_create;
  no_create.create_key = &deny_create;
  auto refused = RunKeyAutostart(kValue, no_create).enable("C:\\Zelvo\\zelvo-vpn.exe");
  ASSERT_FALSE(refused.ok());
  // ERROR_ACCESS_DENIED is 5, and the prefix tells which of the two calls refused.
  EXPECT_EQ(refused.error(), "RegCreateKeyEx failed: 5");
  EXPECT_FALSE(read_value());

  RunKeyRegistry no_set;
  // Key creation is left as it is here, so enable gets as far as the second step before it is
  // refused.
  no_set.set_value = &deny_set;
  refused = RunKeyAutostart(kValue, no_set).enable("C:\\Zelvo\\zelvo-vpn.exe");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "RegSetValueEx failed: 5");
  EXPECT_FALSE(read_value());
}

}  // namespace
}  // namespace zelvo::win32
