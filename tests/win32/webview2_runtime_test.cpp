// Finding the WebView2 runtime in the registry and loading only the pinned loader file.
// Runs under Wine in a fresh prefix: it writes the runtime's registry values itself and copies
// the fake loaders (built beside this program) into scratch folders.
// ZELVO_FAKE_LOADER_SHA256 holds the digest of fake_webview2_loader.dll, computed outside.
#include "shell/win32/webview2_runtime.h"
#include "shell/win32/file_sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zelvo::win32;

namespace {

// The same path is used in all three places; only the root key and the registry view differ.
constexpr wchar_t client_key[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// view is combined with the access rights when the key is opened, to choose between the 32-bit and
// 64-bit halves of HKLM\SOFTWARE. HKCU\Software is shared by both, so its entry passes 0.
struct Place {
  const char* name;
  HKEY root;
  REGSAM view;
};
const Place hklm_32{"HKLM 32-bit view", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
const Place hklm_64{"HKLM 64-bit view", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
const Place hkcu{"HKCU", HKEY_CURRENT_USER, 0};

// Returns void because the ASSERT macros need it. A failed one leaves only this function, and the
// calling test carries on.
void set_pv(const Place& place, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(place.root, client_key, 0, nullptr, 0, KEY_SET_VALUE | place.view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A REG_SZ size is in bytes and counts the terminating null: the 13 characters of 131.0.2903.70
  // give 28, and an empty value gives 2.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  ASSERT_EQ(RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes), ERROR_SUCCESS);
  RegCloseKey(key);
}

void clear_all_places() {
  // Results are ignored because the key is usually absent. A real runtime's entry would be deleted
  // as well, so run this only in a throwaway prefix.
  for (const Place* place : {&hklm_32, &hklm_64, &hkcu}) RegDeleteKeyExW(place->root, client_key, place->view, 0);
}

fs::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  // The call returns the length without the terminating null, so resizing to it cuts off the
  // unused rest of the buffer.
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
}

// A scratch folder with spaces and Cyrillic in its name, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    // The process id keeps parallel runs apart, and the counter separates folders made within one
    // run.
    path_ = fs::temp_directory_path() /
            (L"Зелво проверка " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter_++));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload does not throw, which matters in a destructor. Windows cannot delete
    // a DLL that is still mapped, so tests free their modules before the folder goes out of scope.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void put_loader_from(const char* fixture) const {
    // The fixture takes the name the program looks for. copy_file fails if that name already
    // exists, so call this once per folder.
    fs::copy_file(program_folder() / fixture, path_ / L"WebView2Loader.dll");
  }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

std::string fake_loader_sha256() {
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  const char* digest = std::getenv("ZELVO_FAKE_LOADER_SHA256");
  return digest ? digest : "";
}

std::string to_utf8(const fs::path& path) {
  const auto text = path.u8string();
  // u8string() yields char8_t text in C++20; copying it character by character gives the
  // std::string that error messages use.
  return std::string(text.begin(), text.end());
}

class WebView2Runtime : public ::testing::Test {
 protected:
  // Clearing beforehand also removes what an aborted run left behind, since the registry outlives
  // the process.
  void SetUp() override { clear_all_places(); }
  void TearDown() override { clear_all_places(); }
};

TEST_F(WebView2Runtime, FoundInEachRegistryPlaceUnlessEmptyOrZero) {
  struct Case {
    const Place* place;
    std::wstring pv;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {&hklm_32, L"131.0.2903.70", "131.0.2903.70"},
      {&hklm_64, L"131.0.2903.71", "131.0.2903.71"},
      {&hkcu, L"131.0.2903.72", "131.0.2903.72"},
      {&hklm_32, L"0.0.0.0", std::nullopt},  // left by an uninstall
      {&hkcu, L"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.place->name) + " pv of " + std::to_string(c.pv.size()) + " chars");
    // SetUp runs once for the whole test, so each row has to clear the previous row's value
    // itself.
    clear_all_places();
    set_pv(*c.place, c.pv);
    EXPECT_EQ(installed_webview2_runtime_version(), c.expected);
  }
}

TEST_F(WebView2Runtime, MissingWhenNoPlaceHasTheKey) { EXPECT_EQ(installed_webview2_runtime_version(), std::nullopt); }

TEST_F(WebView2Runtime, AZeroVersionInOnePlaceDoesNotHideARealOneInAnother) {
  set_pv(hklm_32, L"0.0.0.0");
  set_pv(hkcu, L"120.0.2210.91");
  EXPECT_EQ(installed_webview2_runtime_version(), "120.0.2210.91");
}

TEST(FileSha256, KnownDigestOfASmallFile) {
  ScratchFolder folder;
  const fs::path file = folder.path() / L"abc.txt";
  // The temporary stream closes at the end of the statement, so the three bytes are written before
  // the file is opened again.
  std::ofstream(file, std::ios::binary) << "abc";
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sha256_hex_of_file(handle), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  CloseHandle(handle);
}

TEST(PinnedLoader, RefusesEveryFileButTheOneWithTheConfiguredDigest) {
  const std::string right = fake_loader_sha256();
  ASSERT_EQ(right.size(), 64u) << "ZELVO_FAKE_LOADER_SHA256 must hold the fake loader's digest";
  std::string upper_case = right;
  for (char& c : upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string wrong = right;
  // Changing one digit keeps the text at 64 hex digits, so the refusal comes from the comparison
  // and not from the format check.
  wrong[0] = wrong[0] == '0' ? '1' : '0';

  struct Case {
    const char* what;
    const char* fixture;  // copied in as WebView2Loader.dll; null for none
    std::string expected_digest;
    std::string error_start;  // empty: must load
  };
  const std::vector<Case> cases = {
      {"no loader", nullptr, right, "WebView2Loader.dll is missing beside the program: "},
      {"wrong digest", "fake_webview2_loader.dll", wrong,
       "WebView2Loader.dll does not match the SHA-256 this build expects; it was not loaded: "},
      {"no digest configured", "fake_webview2_loader.dll", "",
       "No valid SHA-256 is configured for WebView2Loader.dll in this build; it was not loaded."},
      {"digest not hex", "fake_webview2_loader.dll", std::string(64, 'g'),
       "No valid SHA-256 is configured for WebView2Loader.dll in this build; it was not loaded."},
      {"right file without the entry point", "fake_dll_without_export.dll", "",  // digest filled below
       "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: "},
      {"right digest", "fake_webview2_loader.dll", right, ""},
      {"right digest in capitals", "fake_webview2_loader.dll", upper_case, ""},
  };
  // Copied by value because the row without the entry point gets its digest filled in below.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    if (c.fixture) folder.put_loader_from(c.fixture);
    // With that DLL's real digest the check passes and the failure comes from the export lookup.
    // The error text tells this row from "no digest configured", whose digest must stay empty.
    if (c.expected_digest.empty() && c.error_start.find("has no") != std::string::npos) {
      HANDLE handle = CreateFileW((folder.path() / L"WebView2Loader.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
      c.expected_digest = sha256_hex_of_file(handle).value_or("");
      CloseHandle(handle);
    }
    const auto outcome = load_pinned_webview2_loader(folder.path().wstring(), c.expected_digest);
    if (c.error_start.empty()) {
      // Needs ZELVO_FAKE_LOADER_MODE unset, because only then does the fake loader give its
      // recognisable code for this call.
      ASSERT_TRUE(outcome) << outcome.error();
      // The entry point is the one in the checked file.
      EXPECT_EQ(outcome->create_environment(nullptr, nullptr, nullptr, nullptr), HRESULT(0x2A0B0C0D));
      // Unmaps the DLL so that the scratch folder can be removed at the end of the iteration.
      FreeLibrary(outcome->module);
    } else {
      EXPECT_FALSE(outcome);
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(outcome.error().rfind(c.error_start, 0), 0u) << outcome.error();
      if (c.error_start.back() == ' ') {  // names the file, Cyrillic intact
        EXPECT_NE(outcome.error().find(to_utf8(folder.path() / L"WebView2Loader.dll")), std::string::npos)
            << outcome.error();
      }
    }
  }
}

TEST(PinnedLoader, AFileAlreadyMappedCanBeCheckedAndLoadedAgain) {
  // As when another process of the program (or an earlier attempt) still has the loader mapped.
  ScratchFolder folder;
  folder.put_loader_from("fake_webview2_loader.dll");
  const auto first = load_pinned_webview2_loader(folder.path().wstring(), fake_loader_sha256());
  ASSERT_TRUE(first) << first.error();
  const auto second = load_pinned_webview2_loader(folder.path().wstring(), fake_loader_sha256());
  ASSERT_TRUE(second) << second.error();
  // Windows hands back the same module for a file that is already loaded and counts the loads, so
  // each success needs its own FreeLibrary.
  EXPECT_EQ(second->module, first->module);
  FreeLibrary(second->module);
  FreeLibrary(first->module);
}

TEST_F(WebView2Runtime, StartUpChecksTheRuntimeBeforeTheLoader) {
  ScratchFolder folder;
  folder.put_loader_from("fake_webview2_loader.dll");
  // SetUp left no version in the registry, while the loader file and its digest are right, so only
  // the registry check can cause this refusal.
  auto outcome = prepare_webview2(folder.path().wstring(), fake_loader_sha256());
  EXPECT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "The Microsoft Edge WebView2 Runtime is not installed.");

  set_pv(hkcu, L"131.0.2903.70");
  outcome = prepare_webview2(folder.path().wstring(), fake_loader_sha256());
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(outcome->browser_version);
  // The fake loader's version is a fixed string; change it there and this expectation has to
  // follow.
  EXPECT_EQ(available_webview2_runtime_version(*outcome), "131.0.2903.70");
  FreeLibrary(outcome->module);
}

TEST_F(WebView2Runtime, AStaleRegistryVersionIsNotARuntimeWhenTheLoaderFindsNone) {
  ScratchFolder folder;
  folder.put_loader_from("fake_webview2_loader.dll");
  set_pv(hkcu, L"131.0.2903.70");
  SetEnvironmentVariableW(L"ZELVO_FAKE_LOADER_RUNTIME", L"none");
  const auto outcome = prepare_webview2(folder.path().wstring(), fake_loader_sha256());
  // The variable belongs to the whole process, so it is removed straight after the call; otherwise
  // later tests would find no runtime either.
  SetEnvironmentVariableW(L"ZELVO_FAKE_LOADER_RUNTIME", nullptr);
  EXPECT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "The Microsoft Edge WebView2 Runtime is not installed.");
}

}  // namespace
