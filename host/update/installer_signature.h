// Ed25519 signatures over downloaded installers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::host::update {

// A signature and the key it must verify with, both well-formed.
struct InstallerSignature {
  std::array<std::uint8_t, 64> signature{};
  std::array<std::uint8_t, 32> public_key{};
};

// Checks the forms before anything is downloaded: `signature_base64` must be Base64 of 64 bytes and
// `public_key_base64` Base64 of a raw 32-byte Ed25519 key.
Result<InstallerSignature> parse_installer_signature(
    const std::optional<std::string>& signature_base64, std::string_view public_key_base64);

// Succeeds when the signature verifies over exactly `installer`.
Result<void> verify_installer_signature(const InstallerSignature& signature, std::span<const std::uint8_t> installer);

}  // namespace zelvo::host::update
