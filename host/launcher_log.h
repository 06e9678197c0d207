// The launcher log: an append-only text file of a handful of host events, for support.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::host {

// The user's local application data folder: XDG_DATA_HOME, else $HOME/.local/share, else ".".
std::string local_app_data();
// "<local app data>/Zelvo VPN": XDG_DATA_HOME, else $HOME/.local/share, else ".".
std::string data_folder();
// data_folder() + "/launcher.log". Never touches the disk.
std::string log_file_path();
// Appends "[<unix seconds>] <message>\n" as one entry; every failure is silent.
void log_line(std::string_view message);

}  // namespace zelvo::host
