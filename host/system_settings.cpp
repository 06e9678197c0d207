/*
 * Passes two settings through to their holders: an atomic flag shared with whoever else holds the
 * pointer, and the autostart store, which is kept by reference and must outlive this object.
 */
#include "host/system_settings.h"

#include <utility>

namespace zelvo::host {

SystemSettings::SystemSettings(std::shared_ptr<std::atomic<bool>> minimize_to_tray, shell::AutostartStore& autostart,
                               ProgramPathProvider program_path)
    : minimize_to_tray_(std::move(minimize_to_tray)), autostart_(autostart), program_path_(std::move(program_path)) {}

bool SystemSettings::get_minimize_to_tray() const { return minimize_to_tray_ ? minimize_to_tray_->load() : true; }

void SystemSettings::set_minimize_to_tray(bool enabled) {
  if (minimize_to_tray_) minimize_to_tray_->store(enabled);
}

bool SystemSettings::get_autostart() { return autostart_.is_enabled(); }

Result<void> SystemSettings::set_autostart(bool enabled) {
  if (!enabled) {
    autostart_.disable();
    return success();
  }
  // Asked for at each enabling, so a program that has moved is registered under its present path.
  Result<std::string> path = program_path_();
  if (!path) return failure(path.error());
  return autostart_.enable(*path);
}

}  // namespace zelvo::host
