// The self-update's system side on Linux: the package in a fresh folder of its own inside the private
// temporary folder (see make_update_package_folder), handed to the desktop's handler for it (its
// software installer); the program runs on.
#pragma once

#include <functional>
#include <string>

#include "shell/update_system.h"

namespace zelvo::shell::posix {

class PosixUpdateSystem final : public UpdateSystem {
 public:
  // Opens a URL with the desktop's default application for it (a file:// URL for the package).
  using OpenUri = std::function<Result<void>(const std::string& uri)>;
  explicit PosixUpdateSystem(OpenUri open_uri = nullptr);

  // "zelvo-vpn-update.deb".
  std::string installer_file_name() const override;
  Result<std::unique_ptr<InstallerFile>> create_installer_file(const std::string& name) override;
  bool installer_replaces_program() const override { return false; }
  Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) override;
  Result<void> open_package(const std::string& path) override;
  [[noreturn]] void exit_now(int code) override;

 private:
  OpenUri open_uri_;
};

// The file:// URL of an absolute path, every byte but unreserved ones and "/" percent-encoded.
std::string file_uri(const std::string& absolute_path);

}  // namespace zelvo::shell::posix
