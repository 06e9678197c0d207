// Finding the installed WebView2 runtime and loading the pinned WebView2Loader.dll.
//
// Contract: called on the main thread during start-up, before any window exists. Each step
// answers with an error text in UTF-8 (one sentence naming the cause and, where there is one,
// the file) that the start-up failure report shows as it is.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/win32/webview2_sdk.h"

namespace zelvo::win32 {

inline constexpr wchar_t webview2_loader_file_name[] = L"WebView2Loader.dll";

// The version of the installed WebView2 runtime, read from the "pv" value of the runtime's
// EdgeUpdate client key: first the 32-bit registry view of HKLM (WOW6432Node on 64-bit
// Windows), then the 64-bit view, then HKCU. A value that is empty or "0.0.0.0" (left behind
// by an uninstall) counts as absent. Nothing when no view has a version.
std::optional<std::string> installed_webview2_runtime_version();

// The loader, loaded once for the life of the process.
struct WebView2Loader {
  HMODULE module = nullptr;
  CreateEnvironmentWithOptionsFunction create_environment = nullptr;
  GetBrowserVersionFunction browser_version = nullptr;
};

// Loads <program_folder>\WebView2Loader.dll only when its SHA-256 equals expected_sha256_hex
// (64 hex digits, either case). The file is held open without write or delete sharing from
// before it is hashed until the system has mapped it, so the file that was checked is the file
// that gets loaded. program_folder must be absolute.
Result<WebView2Loader> load_pinned_webview2_loader(const std::wstring& program_folder,
                                                   std::string_view expected_sha256_hex);

// The runtime's version as the loader finds it (the same search the environment's creation makes);
// nothing when the loader finds no runtime, whatever the registry says.
std::optional<std::string> available_webview2_runtime_version(const WebView2Loader& loader);

// Start-up order: the registry must name a runtime (a quick first check that needs no file), then
// the loader must be present and match, then the loader itself must find the runtime. A missing
// runtime fails with ErrorKind::runtime_missing.
Result<WebView2Loader> prepare_webview2(const std::wstring& program_folder, std::string_view expected_sha256_hex);

}  // namespace zelvo::win32
