// What the self-update needs from the system: a private file for the installer, starting it, and
// ending this process at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/result.h"

namespace zelvo::shell {

// The installer file, kept open from creation to verification. Used from one thread at a time.
class InstallerFile {
 public:
  virtual ~InstallerFile() = default;  // closes, leaving the file in place
  virtual const std::string& path() const = 0;
  // Appends the whole piece.
  virtual Result<void> write(std::span<const char> piece) = 0;
  // The bytes as written, read through the handle they were written with; valid until close() or remove().
  virtual Result<std::span<const std::uint8_t>> contents() = 0;
  // Lets this user start the file; called only once its signature matched. Where being startable is
  // no property of the file, there is nothing to do.
  virtual Result<void> make_executable() { return success(); }
  virtual Result<void> close() = 0;
  // Deletes the file and closes it.
  virtual void remove() = 0;
};

class UpdateSystem {
 public:
  virtual ~UpdateSystem() = default;
  // A new empty file named `name` in this user's private temporary folder, replacing what was there
  // (a link is removed, never followed), readable and writable by this user only and not startable.
  // May be called from any thread.
  virtual Result<std::unique_ptr<InstallerFile>> create_installer_file(const std::string& name) = 0;
  // Starts `program` with `arguments` and does not wait for it.
  virtual Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) = 0;
  // Ends the process now with `code`: no window is closed and nothing is torn down.
  [[noreturn]] virtual void exit_now(int code) = 0;
};

}  // namespace zelvo::shell
