// The process environment on Windows: the program file, the working folder and LOCALAPPDATA.
#pragma once

#include "shell/process_environment.h"

namespace zelvo::win32 {

class Win32ProcessEnvironment final : public shell::ProcessEnvironment {
 public:
  Result<std::string> program_path() override;
  std::string working_folder() override;
  Result<void> set_working_folder(const std::string& folder) override;
  // LOCALAPPDATA as it is set, else "." (relative: beside the program once the working folder is
  // the program's).
  std::string local_app_data() override;
  char path_separator() const override { return '\\'; }
  // GetComputerNameW: the name the system's own settings show ("DESKTOP-42").
  std::string computer_name() override;
};

// The full path of the running program file, UTF-16.
Result<std::wstring> program_file_path();

}  // namespace zelvo::win32
