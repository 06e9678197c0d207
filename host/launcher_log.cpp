/*
 * Keeps one process-wide log target and appends timestamped lines to it. start_log stores the sink
 * and path in a function-local static, which log_line reads again on each call. The sink is held
 * by pointer and not owned, so it must outlive the last log_line.
 */
#include "host/launcher_log.h"

#include <chrono>
#include <utility>

#include "hosting/app_identity.h"

namespace zelvo::host {
namespace {

struct LogTarget {
  shell::LogSink* sink = nullptr;
  std::string file_path;
};

LogTarget& log_target() {
  static LogTarget target;
  return target;
}

long long unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which is logged as 0.
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

std::string data_folder(shell::ProcessEnvironment& environment) {
  return environment.local_app_data() + environment.path_separator() + hosting::kProductName;
}

std::string log_file_path(shell::ProcessEnvironment& environment) {
  return data_folder(environment) + environment.path_separator() + "launcher.log";
}

void start_log(shell::LogSink& sink, std::string file_path) { log_target() = LogTarget{&sink, std::move(file_path)}; }

const std::string& log_file_path() { return log_target().file_path; }

void log_line(std::string_view message) {
  const LogTarget& target = log_target();
  // A null sink means start_log has not run yet, and the message is dropped.
  if (!target.sink) return;
  std::string entry = "[" + std::to_string(unix_seconds_now()) + "] ";
  entry.append(message);
  entry.push_back('\n');
  target.sink->append(target.file_path, entry);
}

}  // namespace zelvo::host
