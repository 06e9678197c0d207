// The update's signature text: strict Base64, the signature's form, and verification over the rest.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/update/base64_decode.h"
#include "host/update/installer_signature.h"

namespace {
// The demo service's update key.
constexpr char kPublicKey[] = "dCbWpr4/gUFSO67pwlYe1q019pE1cRw8caLN4cwAfw8=";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::host::update;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view text = input.substr(0, split);
  const std::string_view installer = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  if (const auto decoded = decode_base64(text)) {
    if (decoded->size() != text.size() / 4 * 3 - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0)) std::abort();
  }
  (void)parse_installer_signature(std::nullopt, text);
  const auto parsed = parse_installer_signature(std::string(text), kPublicKey);
  if (parsed) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(installer.data());
    (void)verify_installer_signature(*parsed, std::span<const std::uint8_t>(bytes, installer.size()));
  }
  return 0;
}
