// What the self-update needs from the system: a private file for the installer, and the hand-over
// of a verified installer (started silently before this process ends, or opened by the desktop).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/result.h"

namespace zelvo::shell {

// The installer file, kept open from creation until it is handed over. Used from one thread at a time.
class InstallerFile {
 public:
  virtual ~InstallerFile() = default;  // closes, leaving the file in place
  virtual const std::string& path() const = 0;
  // Appends the whole piece.
  virtual Result<void> write(std::span<const char> piece) = 0;
  // Ends writing. From here on the file is held so that nobody can change, replace or delete it
  // while it is checked and started (where the system allows such a hold), until close() or remove().
  virtual Result<void> seal() { return success(); }
  // The bytes as written, read through the handle that holds them; valid until close() or remove().
  virtual Result<std::span<const std::uint8_t>> contents() = 0;
  // The bytes now at path(), opened anew, for one more check right before the file is handed to a
  // program that opens it by its path: refused unless it is still the file that was sealed (the same
  // file, not another put at its name). Valid until close(), remove() or the next call. Where the seal
  // itself keeps the file from being changed or replaced, the held bytes.
  virtual Result<std::span<const std::uint8_t>> contents_at_path() { return contents(); }
  // Lets this user start the file; called only once it matched. Where being startable is no property
  // of the file, there is nothing to do.
  virtual Result<void> make_executable() { return success(); }
  virtual Result<void> close() = 0;
  // Deletes the file (and a folder made for it alone) and closes it.
  virtual void remove() = 0;
};

class UpdateSystem {
 public:
  virtual ~UpdateSystem() = default;
  // The installer's file name on this system.
  virtual std::string installer_file_name() const = 0;
  // A new empty file named `name` in a folder only this user can use, replacing what was there (a link
  // is removed, never followed), readable and writable by this user only and not startable.
  // May be called from any thread.
  virtual Result<std::unique_ptr<InstallerFile>> create_installer_file(const std::string& name) = 0;
  // True where the verified installer is started with "/S" and this process then ends (it replaces
  // the running program); false where the package is handed to the desktop and the program runs on.
  virtual bool installer_replaces_program() const = 0;
  // What the verified installer is started with where it replaces the program: silent, and into the
  // running program's own folder.
  virtual std::vector<std::string> installer_arguments() const { return {"/S"}; }
  // Starts `program` with `arguments` and does not wait for it.
  virtual Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) = 0;
  // Opens the package at `path` with the desktop's default handler for it (its software installer);
  // a failure of the kind ErrorKind::no_handler when the desktop has none.
  virtual Result<void> open_package(const std::string& path) = 0;
  // Ends the process now with `code`: no window is closed and nothing is torn down.
  [[noreturn]] virtual void exit_now(int code) = 0;
};

}  // namespace zelvo::shell
