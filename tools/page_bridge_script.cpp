// Writes the bridge script the program injects into its page, with a fixed key and a transport the
// page tests provide (window.__bridgeTestPost), so the real script runs in the test browser.
#include <fstream>
#include <iostream>

#include "hosting/injected_script.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_bridge_script OUT_FILE\n";
    return 2;
  }
  const zelvo::shell::BridgeTransport transport{.post_expression = "window.__bridgeTestPost",
                                                .answer_listener_expression = "null"};
  std::ofstream(argv[1], std::ios::trunc) << zelvo::hosting::injected_bridge_script("page-test-key", transport);
  return 0;
}
