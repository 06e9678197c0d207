// The process environment on Linux: /proc/self/exe, chdir and the XDG data folder.
#pragma once

#include "shell/process_environment.h"

namespace zelvo::shell::posix {

class PosixProcessEnvironment final : public ProcessEnvironment {
 public:
  // Reads the program's path now: once a package upgrade replaces the file, /proc/self/exe names
  // "<path> (deleted)", while the new program (and its modules) sit at the path read here.
  PosixProcessEnvironment();

  // The path read at construction, or why it could not be read.
  Result<std::string> program_path() override;
  std::string working_folder() override;
  Result<void> set_working_folder(const std::string& folder) override;
  // XDG_DATA_HOME, else $HOME/.local/share, else "." (relative: beside the program once the
  // working folder is the program's).
  std::string local_app_data() override;
  char path_separator() const override { return '/'; }
  // gethostname().
  std::string computer_name() override;

 private:
  Result<std::string> program_path_;
};

}  // namespace zelvo::shell::posix
