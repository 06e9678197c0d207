/*
 * Gives the updater a file to write the package into and later hands that package to the desktop.
 * Creating the file takes two steps, a fresh folder inside the private temporary one and then the
 * file in it, and a failure of either is returned as text. Opening turns the path into a file URL
 * for the opener given at construction.
 */
#include "shell/linux/posix_update_system.h"

#include <unistd.h>

#include <utility>

#include "shell/linux/update_installer_file.h"
#include "shell/linux/update_package_folder.h"
#include "shell/linux/update_process_start.h"
#include "shell/linux/update_temp_folder.h"

namespace zelvo::shell::posix {

std::string file_uri(const std::string& absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Unsigned, so bytes above 127 stay positive and both halves index kHex within 0 to 15.
  for (const unsigned char c : absolute_path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      // A space (0x20) becomes %20; a two-byte UTF-8 letter such as C3 A9 becomes %C3%A9.
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

PosixUpdateSystem::PosixUpdateSystem(OpenUri open_uri) : open_uri_(std::move(open_uri)) {}

std::string PosixUpdateSystem::installer_file_name() const { return "zelvo-vpn-update.deb"; }

Result<std::unique_ptr<InstallerFile>> PosixUpdateSystem::create_installer_file(const std::string& name) {
  auto folder = open_private_temp_folder();
  if (!folder) return failure(folder.error());
  // A folder of its own for every update: nothing but the package is in it, and nothing of an earlier
  // update (or of the tray's files) shares it.
  auto own = make_update_package_folder(folder->fd, folder->path);
  if (!own) return failure(own.error());
  auto created = PosixInstallerFile::create_in_own_folder(*own, name);
  // The folder was made for this file alone, so it goes too; rmdir removes it only if it is empty.
  if (!created) {
    ::rmdir(own->c_str());
    return failure(created.error());
  }
  return std::unique_ptr<InstallerFile>(std::move(created).value());
}

Result<void> PosixUpdateSystem::start_program(const std::string& program, const std::vector<std::string>& arguments) {
  // The qualifier picks the free function; the bare name would find this method and call it again
  // without end.
  return posix::start_program(program, arguments);
}

Result<void> PosixUpdateSystem::open_package(const std::string& path) {
  if (!open_uri_) return failure("no desktop opener is available");
  return open_uri_(file_uri(path));
}

// _exit ends the process at once, without atexit handlers, static destructors or flushing stdio
// buffers.
void PosixUpdateSystem::exit_now(int code) { ::_exit(code); }

}  // namespace zelvo::shell::posix
