#include "shell/linux/update_process_start.h"

#include <spawn.h>

#include "shell/linux/posix_errors.h"

extern char** environ;

namespace zelvo::shell::posix {

Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn (not the "p" form): the path is used as given, and a failed exec comes back here.
  const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) return failure(errno_text(error));
  return success();
}

}  // namespace zelvo::shell::posix
