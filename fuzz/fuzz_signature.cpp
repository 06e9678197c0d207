// The update's release claim: strict Base64, the statement's forms, version order, and verification.
// Input: lines "version", "size", "sha256", "signature", "product", "platform", "channel" (any may be
// missing); the build follows the beta channel when the input ends with a line break.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/update/base64_decode.h"
#include "host/update/release_statement.h"
#include "host/update/release_version.h"

namespace {
// The demo service's update key.
constexpr char kPublicKey[] = "dCbWpr4/gUFSO67pwlYe1q019pE1cRw8caLN4cwAfw8=";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::host::update;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  const bool beta_build = size > 0 && data[size - 1] == '\n';
  while (lines.size() < 7) {
    const std::size_t split = input.find('\n');
    lines.push_back(input.substr(0, split));
    if (split == std::string_view::npos) break;
    input.remove_prefix(split + 1);
  }
  const auto line = [&](std::size_t i) -> std::optional<std::string> {
    if (i >= lines.size()) return std::nullopt;
    return std::string(lines[i]);
  };

  if (const auto decoded = decode_base64(lines[0])) {
    if (decoded->size() != lines[0].size() / 4 * 3 - (lines[0].ends_with("==") ? 2 : lines[0].ends_with("=") ? 1 : 0))
      std::abort();
  }
  // The order is a total order: antisymmetric against the running version and itself.
  const auto version = parse_release_version(lines[0]);
  const auto running = parse_release_version("5.0.0");
  if (version && running) {
    if (compare_release_versions(*version, *version) != 0) std::abort();
    if (compare_release_versions(*version, *running) != -compare_release_versions(*running, *version)) std::abort();
  }

  ReleaseClaim claim{
      .product = line(4),
      .platform = line(5),
      .channel = line(6),
      .version = line(0),
      .size = std::nullopt,
      .sha256 = line(2),
      .signature = line(3),
  };
  if (lines.size() > 1 && !lines[1].empty() && lines[1].size() < 20 &&
      lines[1].find_first_not_of("0123456789") == std::string_view::npos) {
    claim.size = std::stoull(std::string(lines[1]));
  }
  const ReleaseTrust trust{"vov.oduzizev.iviroduz",       "5.0.0", kPublicKey, 1u << 20, "WINDOWS",
                           beta_build ? "beta" : "stable"};
  const auto verified = verify_release_claim(claim, trust);
  // Nothing unsigned can pass: the fuzzer has no key.
  if (verified) std::abort();
  return 0;
}
