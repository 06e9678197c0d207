// Writes the Content-Security-Policy header the program serves with its page, so the page tests
// can serve the page under exactly the same policy.
#include <fstream>
#include <iostream>
#include <random>

#include "hosting/asset_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_served_policy OUT_FILE\n";
    return 2;
  }
  // The nonces only need to differ between requests here: the program itself uses the system's source.
  std::mt19937_64 nonces{std::random_device{}()};
  const auto served = zelvo::hosting::AssetServer::from_build([&nonces] { return nonces(); }).serve("/index.html");
  const std::string* policy = served ? served->header("Content-Security-Policy") : nullptr;
  if (!policy) {
    std::cerr << "the page is served without a policy\n";
    return 1;
  }
  std::ofstream(argv[1], std::ios::trunc) << *policy;
  return 0;
}
