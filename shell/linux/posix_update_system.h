// The self-update's system side on Linux: the private temporary folder, posix_spawn and _exit.
#pragma once

#include "shell/update_system.h"

namespace zelvo::shell::posix {

class PosixUpdateSystem final : public UpdateSystem {
 public:
  Result<std::unique_ptr<InstallerFile>> create_installer_file(const std::string& name) override;
  Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) override;
  [[noreturn]] void exit_now(int code) override;
};

}  // namespace zelvo::shell::posix
