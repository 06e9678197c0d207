/*
 * Lists the places where a module may lie, then loads the first that exists and looks up one
 * symbol in it.
 */
#include "shell/linux/loadable_module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace zelvo::shell::posix {

std::vector<std::string> program_module_paths(const std::string& program_path, const std::string& file_name) {
  const std::size_t slash = program_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : program_path.substr(0, slash);
  const std::string program = slash == std::string::npos ? program_path : program_path.substr(slash + 1);
  std::vector<std::string> paths{folder + "/" + file_name};
  // For "/usr/bin/app" and "m.so" the paths are "/usr/bin/m.so", then, with the four characters of
  // "/bin" cut, "/usr/lib/app/m.so".
  if (folder.ends_with("/bin"))
    paths.push_back(folder.substr(0, folder.size() - 4) + "/lib/" + program + "/" + file_name);
  return paths;
}

Result<void*> load_module_symbol(const std::vector<std::string>& paths, const char* symbol) {
  for (const auto& path : paths) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    // Kept open for good: the objects it makes live until the process ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A file that exists but does not load ends the search; later paths are not tried.
    if (!module) {
      const char* reason = ::dlerror();
      return failure(reason ? reason : path + " could not be loaded");
    }
    void* found = ::dlsym(module, symbol);
    if (!found) return failure(path + " has no " + symbol);
    return found;
  }
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  const std::string& first = paths.empty() ? std::string() : paths.front();
  return failure(first.substr(first.find_last_of('/') + 1) + " not found");
}

}  // namespace zelvo::shell::posix
