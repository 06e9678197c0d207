// Who the program is: fixed at build time. The values come from the build (project name, version and
// identifier are set once, in CMakeLists.txt) so the page, the resources and the host agree.
#pragma once

#include "zelvo_build_settings.h"

namespace zelvo::hosting {

inline constexpr const auto& kProductName = build::kProductName;
inline constexpr const auto& kVersion = build::kVersion;
inline constexpr const auto& kIdentifier = build::kIdentifier;
// The program file's name without extension.
inline constexpr const auto& kProgramName = build::kProgramName;

// The start-at-login entry's name (Windows Run value, Linux autostart file without ".desktop").
inline constexpr const auto& kAutostartName = build::kAutostartName;

// Where the failure report sends a user whose machine lacks the web view runtime.
inline constexpr const auto& kWebView2DownloadLink = build::kWebView2DownloadLink;

// The label of the one window, by which every part of the host finds it.
inline constexpr char kMainWindowLabel[] = "main";

// The page's own origin, which depends on the web view: a custom scheme of ours with a fixed host
// (WebKitGTK), or the plain-http form of the virtual host (WebView2).
inline constexpr const auto& kAppOrigin = build::kAppOrigin;
inline constexpr const auto& kStartPage = build::kStartPage;

}  // namespace zelvo::hosting
