/*
 * Connects the updater's system calls to the POSIX helpers: the installer file is made in the
 * private temporary folder, and a failure text from either step becomes a Result failure.
 */
#include "shell/posix/posix_update_system.h"

#include <unistd.h>

#include "shell/posix/update_installer_file.h"
#include "shell/posix/update_process_start.h"
#include "shell/posix/update_temp_folder.h"

namespace zelvo::shell::posix {

Result<std::unique_ptr<InstallerFile>> PosixUpdateSystem::create_installer_file(const std::string& name) {
  auto folder = open_private_temp_folder();
  if (!folder) return failure(folder.error());
  ::close(folder->fd);  // opened and judged again by the file itself
  auto created = PosixInstallerFile::create(folder->path, name);
  if (!created) return failure(created.error());
  return std::unique_ptr<InstallerFile>(std::move(created).value());
}

Result<void> PosixUpdateSystem::start_program(const std::string& program, const std::vector<std::string>& arguments) {
  return posix::start_program(program, arguments);
}

// Ends the process at once, without running destructors or atexit handlers or flushing stdio
// buffers.
void PosixUpdateSystem::exit_now(int code) { ::_exit(code); }

}  // namespace zelvo::shell::posix
