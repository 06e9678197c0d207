// Who the program is: fixed at build time.
#pragma once

namespace zelvo::hosting {

inline constexpr const char kProductName[] = "Zelvo VPN";
inline constexpr const char kVersion[] = "5.0.0";
inline constexpr const char kIdentifier[] = "vov.oduzizev.iviroduz";
inline constexpr const char kPackageName[] = "diverive-windows-launcher";
inline constexpr const char kPackageDescription[] = "Zelvo VPN Windows Launcher";

// The label of the one window, by which every part of the host finds it.
inline constexpr const char kMainWindowLabel[] = "main";

// The page's own origin: our custom scheme with a fixed host.
inline constexpr const char kAppScheme[] = "zelvo";
inline constexpr const char kAppOrigin[] = "zelvo://localhost";
inline constexpr const char kStartPageUrl[] = "zelvo://localhost/index.html";

}  // namespace zelvo::hosting
