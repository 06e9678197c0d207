// The self-update's system side on Windows: the installer file in this user's temporary folder
// (a fresh folder under GetTempPathW), held while it is checked and started, CreateProcessW and an
// immediate exit.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/update_system.h"

namespace zelvo::win32 {

class Win32UpdateSystem final : public shell::UpdateSystem {
 public:
  // "diverive-update-setup.exe".
  std::string installer_file_name() const override;
  // The file in a new folder "zelvo-update-<16 random hex digits>" of the temporary folder.
  Result<std::unique_ptr<shell::InstallerFile>> create_installer_file(const std::string& name) override;
  bool installer_replaces_program() const override { return true; }
  // "/S" and "/D=<the running program's folder>": the installer replaces this copy, wherever it is,
  // and no registry value decides where the update goes.
  std::vector<std::string> installer_arguments() const override;
  // The command line quotes every argument that needs it, the program always: "<program>" /S. A last
  // argument "/D=<folder>" is written as it is: the installer reads the rest of its command line as
  // the folder and takes no quotes there.
  Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) override;
  Result<void> open_package(const std::string& path) override;
  [[noreturn]] void exit_now(int code) override;

  // Removes the update folders earlier starts left in the temporary folder (remove_update_leftovers),
  // never one this process made. Any thread. Returns the folders removed.
  std::vector<std::wstring> remove_leftover_update_folders();

 private:
  std::mutex folders_mutex_;            // a folder is made whole (with its file) or removed, not both
  std::set<std::wstring> own_folders_;  // made by this process
};

// The command line CreateProcessW gets for `program` and `arguments` (quoted by the C runtime's rules,
// but for a last "/D=" argument, as above).
std::wstring process_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace zelvo::win32
