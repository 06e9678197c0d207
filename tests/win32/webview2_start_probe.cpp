// Runs the start-up check for the web view against a folder and prints its outcome, for the
// Wine script that prepares the registry and files with Wine's own tools.
// Usage: webview2_start_probe.exe FOLDER EXPECTED_SHA256 — exit 0 and "loaded", or exit 1 and
// the error text.
#include "shell/win32/webview2_runtime.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: webview2_start_probe FOLDER EXPECTED_SHA256\n", stderr);
    return 2;
  }
  std::string expected;
  for (const wchar_t* c = argv[2]; *c; ++c) expected.push_back(static_cast<char>(*c));
  auto outcome = zelvo::win32::prepare_webview2(argv[1], expected);
  if (!outcome) {
    std::printf("%s\n", outcome.error().c_str());
    return 1;
  }
  const HRESULT answer = outcome->create_environment(nullptr, nullptr, nullptr, nullptr);
  std::printf("loaded; the loader answered 0x%08lX\n", static_cast<unsigned long>(answer));
  return 0;
}
