// Starting another program and leaving it to run on its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvo::shell {

// Starts `program` (argv[0] is the program path itself) with `arguments`, inheriting the working
// folder, the environment and the standard streams. Not waited for. Returns the system's reason on failure.
std::optional<std::string> start_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zelvo::shell
