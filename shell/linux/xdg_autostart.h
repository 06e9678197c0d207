// Start at login through the XDG autostart folder: $XDG_CONFIG_HOME/autostart/<name>.desktop.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace zelvo::shell::posix {

class XdgAutostart final : public AutostartStore {
 public:
  // `app_name` is the entry's Name; `entry_path` usually default_autostart_entry_path(...).
  XdgAutostart(std::string app_name, std::string entry_path);

  // On when the entry exists and is not empty; its content is not compared with anything (an entry
  // an older version wrote, without the quiet start, counts as on).
  bool is_enabled() override;
  // Writes a fresh entry next to the old one and renames it over. Errors:
  // "autostart folder create failed: <reason>", "autostart file write failed: <reason>",
  // "autostart file rename failed: <reason>".
  Result<void> enable(const std::string& program_path) override;
  void disable() override;

  const std::string& entry_path() const { return entry_path_; }

 private:
  std::string app_name_;
  std::string entry_path_;
};

// The path of the autostart entry `autostart_name`.desktop for the current environment: under
// $XDG_CONFIG_HOME (when absolute), else $HOME/.config, else the user database's home.
std::string default_autostart_entry_path(std::string_view autostart_name);

// The argument of a start at login: the window stays in the tray.
inline constexpr const char kQuietStartArgument[] = "--minimized";

// The desktop entry text named `app_name` starting `program_path` quietly, skipped once the program
// is gone (TryExec).
std::string autostart_desktop_entry(const std::string& app_name, const std::string& program_path);

// The Exec key's value for one program path: quoted per the Exec rules, then string-escaped.
std::string desktop_exec_value(const std::string& program_path);

}  // namespace zelvo::shell::posix
