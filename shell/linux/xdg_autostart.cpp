/*
 * Switches start at login on and off by writing or deleting one desktop entry file. The entry path
 * is built from the user's configuration folder, and the state lives in the file alone:
 * is_enabled() asks the disk each time, so changes made by other programs are seen. An empty path
 * stands for no home folder found; is_enabled() is then false, enable() fails and disable() does
 * nothing.
 */
#include "shell/linux/xdg_autostart.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/linux/owned_fd.h"
#include "shell/linux/posix_errors.h"

namespace zelvo::shell::posix {

namespace {

std::string home_from_user_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is reported as success with a null `found`, so the return code alone
  // is not enough. The strings point into `buffer`, and the return below copies the folder out
  // before it goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return {};
  }
  return found->pw_dir;
}

std::string config_home() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  // HOME goes before the user database, so a session that overrides it is respected.
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return std::string(home) + "/.config";
  const std::string home = home_from_user_database();
  return home.empty() ? std::string() : home + "/.config";
}

Failure step_failure(const char* step, int error_number) {
  return failure(std::string(step) + errno_text(error_number));
}

}  // namespace

std::string default_autostart_entry_path(std::string_view autostart_name) {
  const std::string base = config_home();
  if (base.empty()) return {};
  return base + "/autostart/" + std::string(autostart_name) + ".desktop";
}

namespace {

// The general string escapes of a desktop file value, which readers undo first.
std::string desktop_string_value(const std::string& text) {
  // A single pass over the input, so the backslashes added here are not escaped again. A raw
  // newline would end the key's line early.
  std::string value;
  for (char c : text) {
    switch (c) {
      case '\\':
        value.append("\\\\");
        break;
      case '\n':
        value.append("\\n");
        break;
      case '\t':
        value.append("\\t");
        break;
      case '\r':
        value.append("\\r");
        break;
      default:
        value.push_back(c);
        break;
    }
  }
  return value;
}

}  // namespace

std::string desktop_exec_value(const std::string& program_path) {
  // Quoting rules of the Exec key: inside double quotes, '"', '`', '$' and '\' take a backslash;
  // '%' is doubled because it starts a field code.
  std::string quoted = "\"";
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else if (c == '%') {
      quoted.append("%%");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  // The string escapes go over the finished quoting, because readers undo them first. The path
  // /opt/a$b is "/opt/a\$b" after the loop and "/opt/a\\$b" in the file; one backslash in a path
  // ends up as four.
  return desktop_string_value(quoted);
}

std::string autostart_desktop_entry(const std::string& app_name, const std::string& program_path) {
  // TryExec holds a bare path and gets only the string escapes, while Exec is split like a command
  // line and needs the quoting too. The quiet start argument stands outside the quotes, so it
  // arrives as an argument of its own.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         app_name +
         "\n"
         // The desktop skips the entry once the program is gone (a package removed without purge).
         "TryExec=" +
         desktop_string_value(program_path) +
         "\n"
         "Exec=" +
         desktop_exec_value(program_path) + " " + kQuietStartArgument +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::string app_name, std::string entry_path)
    : app_name_(std::move(app_name)), entry_path_(std::move(entry_path)) {}

bool XdgAutostart::is_enabled() {
  struct stat info {};
  // An empty file counts as off. stat follows links, so a link to a filled file counts as on and a
  // dangling one as off.
  return !entry_path_.empty() && ::stat(entry_path_.c_str(), &info) == 0 && info.st_size > 0;
}

Result<void> XdgAutostart::enable(const std::string& program_path) {
  if (entry_path_.empty()) return step_failure("autostart folder create failed: ", ENOENT);
  std::error_code error;
  // An existing folder is not an error here.
  std::filesystem::create_directories(std::filesystem::path(entry_path_).parent_path(), error);
  if (error) return failure("autostart folder create failed: " + error.message());

  // A complete new file replaces the old one in one step, so a failure never leaves half an entry.
  std::string temp_path = entry_path_ + ".XXXXXX";
  // The temporary file sits beside the entry because rename cannot cross file systems. mkostemp
  // puts the chosen letters into temp_path, which the later unlink and rename rely on, and makes
  // the file 0600, hence the fchmod to 0644.
  OwnedFd fd(::mkostemp(temp_path.data(), O_CLOEXEC));
  if (!fd) return step_failure("autostart file write failed: ", errno);
  const std::string entry = autostart_desktop_entry(app_name_, program_path);
  int write_error = 0;
  if (!write_all(fd.get(), entry) || ::fchmod(fd.get(), 0644) != 0) write_error = errno;
  // Closing can reveal a write error that came late; an earlier error is kept, as it is the cause.
  if (close_reporting(fd) != 0 && write_error == 0) write_error = errno;
  if (write_error != 0) {
    ::unlink(temp_path.c_str());
    return step_failure("autostart file write failed: ", write_error);
  }
  if (::rename(temp_path.c_str(), entry_path_.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp_path.c_str());
    return step_failure("autostart file rename failed: ", rename_error);
  }
  return success();
}

void XdgAutostart::disable() {
  // A missing file is ignored, so disabling twice is fine.
  if (!entry_path_.empty()) ::unlink(entry_path_.c_str());
}

}  // namespace zelvo::shell::posix
