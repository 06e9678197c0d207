// Starting another program and leaving it to run on its own.
#pragma once

#include <string>
#include <vector>

#include "shell/result.h"

namespace zelvo::shell::posix {

// Starts `program` (argv[0] is the program path itself) with `arguments`, inheriting the working
// folder, the environment and the standard streams. Not waited for.
Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zelvo::shell::posix
