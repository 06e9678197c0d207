// The two system settings the page reads and changes: hide on close, and start at login.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "shell/result.h"
#include "shell/shell.h"

namespace zelvo::host {

// The running program's full path, or the system's text.
using ProgramPathProvider = std::function<Result<std::string>()>;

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
  Result<void> set_autostart(bool enabled);

 private:
  std::shared_ptr<std::atomic<bool>> minimize_to_tray_;
  shell::AutostartStore& autostart_;
  ProgramPathProvider program_path_;
};

}  // namespace zelvo::host
