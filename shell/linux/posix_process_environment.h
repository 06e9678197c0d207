// The process environment on Linux: /proc/self/exe, chdir and the XDG data folder.
#pragma once

#include "shell/process_environment.h"

namespace zelvo::shell::posix {

class PosixProcessEnvironment final : public ProcessEnvironment {
 public:
  Result<std::string> program_path() override;
  std::string working_folder() override;
  Result<void> set_working_folder(const std::string& folder) override;
  // XDG_DATA_HOME, else $HOME/.local/share, else "." (relative: beside the program once the
  // working folder is the program's).
  std::string local_app_data() override;
  char path_separator() const override { return '/'; }
};

}  // namespace zelvo::shell::posix
