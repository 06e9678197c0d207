// The update downloader module: its file name and the factory it exports (see app/updater/updater_entry.cpp).
#pragma once

namespace zelvo::shell::posix {

inline constexpr char kUpdaterModuleFileName[] = "zelvo-vpn-updater.so";
// extern "C" host::UpdateRunner* zelvo_make_update_runner(shell::EventLoop&, shell::UpdateSystem&,
//                                                       void (*log)(std::string_view),
//                                                       const host::update::ProxyLookup& proxy);
// the caller owns the runner; the module writes its log lines through `log`, asks `proxy` (copied)
// which proxy a download takes, and takes nothing else from the program.
inline constexpr char kUpdaterFactorySymbol[] = "zelvo_make_update_runner";

}  // namespace zelvo::shell::posix
