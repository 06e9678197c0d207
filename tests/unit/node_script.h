// Runs a JavaScript harness in Node for tests of the page scripts the host injects.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zelvo::testing {

struct NodeRun {
  bool exited_zero = false;
  std::string output;  // standard output and error together
};

// `arguments` are already quoted for the shell.
inline NodeRun run_node(const std::string& arguments) {
  NodeRun run;
  FILE* pipe = ::popen(("/usr/bin/node " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exited_zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace zelvo::testing
