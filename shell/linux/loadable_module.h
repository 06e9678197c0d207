// Shared modules of the program that are opened only when first needed (dlopen), and stay open
// for the rest of the process.
#pragma once

#include <string>
#include <vector>

#include "shell/result.h"

namespace zelvo::shell::posix {

// Where a module of the program may be: beside the program (a build tree), then in the program's
// own library folder "<prefix>/lib/<program name>/" (an installed program in "<prefix>/bin/").
std::vector<std::string> program_module_paths(const std::string& program_path, const std::string& file_name);

// Opens the first of `paths` that exists and returns its exported `symbol`. Fails with the loader's
// reason, or "<file name> not found" when none exists.
Result<void*> load_module_symbol(const std::vector<std::string>& paths, const char* symbol);

}  // namespace zelvo::shell::posix
