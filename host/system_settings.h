// The two system settings the page reads and changes: hide on close, and start at login.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace zelvo::host {

// Returns the running program's full path; throws std::exception whose what() is the system's text.
using ProgramPathProvider = std::function<std::string()>;

class SystemSettings {
 public:
  // `minimize_to_tray` may be null (not registered): reads then give true and writes do nothing.
  SystemSettings(std::shared_ptr<std::atomic<bool>> minimize_to_tray, shell::AutostartStore& autostart,
                 ProgramPathProvider program_path);

  bool get_minimize_to_tray() const;
  void set_minimize_to_tray(bool enabled);
  bool get_autostart();
  // Turning on writes the current program path again; its failure text comes back unchanged
  // (the system's text alone when the path cannot be found). Turning off never fails.
  std::optional<std::string> set_autostart(bool enabled);

 private:
  std::shared_ptr<std::atomic<bool>> minimize_to_tray_;
  shell::AutostartStore& autostart_;
  ProgramPathProvider program_path_;
};

}  // namespace zelvo::host
