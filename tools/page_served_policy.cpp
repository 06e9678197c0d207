// Writes the Content-Security-Policy header the program serves with its page, so the page tests
// can serve the page under exactly the same policy.
#include <fstream>
#include <iostream>
#include <variant>

#include "hosting/asset_server.h"
#include "shell/posix/system_random.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_served_policy OUT_FILE\n";
    return 2;
  }
  const auto served = zelvo::hosting::AssetServer::from_build(zelvo::shell::posix::random_u64).serve("/index.html");
  const auto* page = std::get_if<zelvo::hosting::AssetResponse>(&served);
  const std::string* policy = page ? page->header("Content-Security-Policy") : nullptr;
  if (!policy) {
    std::cerr << "the page is served without a policy\n";
    return 1;
  }
  std::ofstream(argv[1], std::ios::trunc) << *policy;
  return 0;
}
