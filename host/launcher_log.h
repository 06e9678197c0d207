// The launcher log: an append-only text file of a handful of host events, for support.
#pragma once

#include <string>
#include <string_view>

#include "shell/process_environment.h"

namespace zelvo::host {

// "<local app data><sep>Zelvo VPN": the folder rules are the platform's.
std::string data_folder(shell::ProcessEnvironment& environment);
// data_folder() + "<sep>launcher.log". Never touches the disk.
std::string log_file_path(shell::ProcessEnvironment& environment);

// From here on log_line appends to `file_path` through `sink`. Until then log_line does nothing.
// Called once at start-up on the main thread, before any other thread exists.
void start_log(shell::LogSink& sink, std::string file_path);
// The path given to start_log.
const std::string& log_file_path();

// Appends "[<unix seconds>] <message>\n" as one entry; every failure is silent.
void log_line(std::string_view message);

}  // namespace zelvo::host
