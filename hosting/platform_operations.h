// The granted platform operations as this host runs them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "hosting/command_result.h"
#include "shell/shell.h"

namespace zelvo::hosting {

class PlatformOperations {
 public:
  PlatformOperations(shell::WindowLookup& windows, shell::SystemUrlOpener& opener);

  // Runs a granted operation for a call from `caller_window`. Throws InvalidArguments.
  // Implemented: the link opener's two, application information, the read-only window queries
  // (on the window named by the optional `label`, else the caller's) and toggling maximize.
  // Any other name answers "<name> is not available on this platform", of the kind not_found (the
  // capability grants none such).
  CommandResult run(const std::string& name, const nlohmann::json& args, const std::string& caller_window);

 private:
  shell::WindowLookup& windows_;
  shell::SystemUrlOpener& opener_;
};

}  // namespace zelvo::hosting
