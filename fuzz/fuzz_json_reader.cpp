// The one-pass JSON reader against the full parser: for any text they must agree on whether it is
// JSON and on its value (the reader refusing only what nests deeper than its cap, and text with a raw
// NUL byte, where the full parser stops reading).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hosting/bridge_message.h"
#include "hosting/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::hosting;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr int kDepth = 16;
  const auto read = read_json(text, kDepth);
  const nlohmann::json full = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (full.is_discarded()) {
    if (read) std::abort();  // took in what is not JSON
    return 0;
  }
  if (read && (*read != full || read->dump() != full.dump())) std::abort();
  // The full parser stops at a raw NUL byte as at the end of the text; the reader refuses such text.
  if (text.find('\0') != std::string_view::npos) return 0;
  const bool within_cap = json_nesting_depth(text, kDepth) <= kDepth;
  if (read.ok() != within_cap) std::abort();
  return 0;
}
