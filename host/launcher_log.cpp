#include "host/launcher_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zelvo::host {
namespace {

}  // namespace

std::string local_app_data() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share";
  return ".";
}

namespace {

long long unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

std::string data_folder() { return local_app_data() + "/Zelvo VPN"; }

std::string log_file_path() { return data_folder() + "/launcher.log"; }

void log_line(std::string_view message) {
  std::error_code ignored;
  std::filesystem::create_directories(data_folder(), ignored);

  const int fd = ::open(log_file_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;

  // One write per entry, so entries from two processes land whole at the end of the file.
  std::string entry = "[" + std::to_string(unix_seconds_now()) + "] ";
  entry.append(message);
  entry.push_back('\n');
  const char* data = entry.data();
  size_t left = entry.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  ::close(fd);
}

}  // namespace zelvo::host
