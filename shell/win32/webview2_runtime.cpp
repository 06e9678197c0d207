#include "shell/win32/webview2_runtime.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "shell/win32/com_ptr.h"
#include "shell/win32/file_sha256.h"
#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

// The runtime's client id under EdgeUpdate; the same on every machine.
constexpr wchar_t runtime_client_key[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The system's text for an error code, without the trailing line break.
std::string system_text(DWORD code) {
  std::string text = system_message(code);
  if (text.empty()) return "system error " + std::to_string(code);
  return text;
}

// The "pv" text under one root and registry view; nothing when the key or value is missing.
std::optional<std::wstring> read_pv(HKEY root, REGSAM view) {
  OwnedRegistryKey key;
  if (RegOpenKeyExW(root, runtime_client_key, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
    return std::nullopt;
  std::array<wchar_t, 128> data{};
  DWORD type = 0;
  DWORD size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
  const LSTATUS status =
      RegQueryValueExW(key.get(), L"pv", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::wstring value(data.data(), size / sizeof(wchar_t));
  value.erase(std::find(value.begin(), value.end(), L'\0'), value.end());
  return value;
}

bool names_a_version(const std::wstring& pv) { return !pv.empty() && pv != L"0.0.0.0"; }

std::optional<std::string> normalised_digest(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  std::string lower;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower;
}

Failure refused(std::string text) { return failure(std::move(text)); }

// The loader loads version.dll by name, and version.dll is no KnownDLL: System32's copy is mapped
// first, by its full path, so that the loader's request finds it already loaded and a file of that
// name beside the program never is. Kept for the life of the process; a failure is left to the loader.
void map_system_version_dll() {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return;
  const std::wstring path = std::wstring(folder.data(), length) + L"\\version.dll";
  LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

std::optional<std::string> installed_webview2_runtime_version() {
  const std::array<std::pair<HKEY, REGSAM>, 3> places{{
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
      {HKEY_CURRENT_USER, 0},
  }};
  for (const auto& [root, view] : places) {
    if (auto pv = read_pv(root, view); pv && names_a_version(*pv)) return to_utf8(*pv);
  }
  return std::nullopt;
}

Result<WebView2Loader> load_pinned_webview2_loader(const std::wstring& program_folder,
                                                   std::string_view expected_sha256_hex) {
  const auto expected = normalised_digest(expected_sha256_hex);
  if (!expected)
    return refused("No valid SHA-256 is configured for WebView2Loader.dll in this build; it was not loaded.");

  std::wstring path = program_folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += webview2_loader_file_name;
  const std::string shown_path = to_utf8(path);

  // Read sharing only: nobody may change, rename or delete the file until it is mapped.
  const OwnedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return refused("WebView2Loader.dll is missing beside the program: " + shown_path);
    return refused("WebView2Loader.dll could not be opened (" + shown_path + "): " + system_text(code));
  }

  const auto actual = sha256_hex_of_file(file.get());
  if (!actual) return refused("WebView2Loader.dll could not be read to check it: " + shown_path);
  if (*actual != *expected)
    return refused("WebView2Loader.dll does not match the SHA-256 this build expects; it was not loaded: " +
                   shown_path);

  // By its full path; what it needs comes from System32 only, never from the program's folder
  // (where a DLL under a system DLL's name could have been put) or the search path.
  map_system_version_dll();
  OwnedModule module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!module) return refused("WebView2Loader.dll could not be loaded: " + system_text(GetLastError()));

  auto create = reinterpret_cast<CreateEnvironmentWithOptionsFunction>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), create_environment_export_name)));
  auto version = reinterpret_cast<GetBrowserVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), browser_version_export_name)));
  if (!create || !version) {
    return refused(std::string("WebView2Loader.dll has no ") +
                   (create ? browser_version_export_name : create_environment_export_name) + ": " + shown_path);
  }
  // Loaded for the life of the process from here on.
  return WebView2Loader{module.release(), create, version};
}

std::optional<std::string> available_webview2_runtime_version(const WebView2Loader& loader) {
  if (!loader.browser_version) return std::nullopt;
  CoTaskString text;
  const HRESULT result = loader.browser_version(nullptr, text.put());
  const std::wstring version = text.view();
  if (FAILED(result) || version.empty()) return std::nullopt;
  return to_utf8(version);
}

Result<WebView2Loader> prepare_webview2(const std::wstring& program_folder, std::string_view expected_sha256_hex) {
  const Failure not_installed =
      failure("The Microsoft Edge WebView2 Runtime is not installed.", ErrorKind::runtime_missing);
  if (!installed_webview2_runtime_version()) return not_installed;
  auto outcome = load_pinned_webview2_loader(program_folder, expected_sha256_hex);
  // A version left in the registry by a runtime whose files are gone: the loader knows better.
  if (outcome && !available_webview2_runtime_version(*outcome)) return not_installed;
  return outcome;
}

}  // namespace zelvo::win32
