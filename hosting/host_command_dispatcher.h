// The seam between the command bridge and the host's own commands.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "hosting/command_result.h"

namespace zelvo::hosting {

class HostCommandDispatcher {
 public:
  virtual ~HostCommandDispatcher() = default;
  // Returns false, without calling `reply`, when no host command has exactly this name.
  // Otherwise reads the arguments (throwing InvalidArguments before anything runs) and calls
  // `reply` once, at once or later on the main thread.
  virtual bool dispatch(const std::string& name, const nlohmann::json& args, CommandReply reply) = 0;
};

}  // namespace zelvo::hosting
