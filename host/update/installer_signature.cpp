#include "host/update/installer_signature.h"

#include <sodium.h>

#include <algorithm>

#include "host/update/base64_decode.h"

namespace zelvo::host::update {

Result<InstallerSignature> parse_installer_signature(const std::optional<std::string>& signature_base64,
                                                     std::string_view public_key_base64) {
  InstallerSignature parsed;
  const auto key = decode_base64(public_key_base64);
  if (!key || key->size() != parsed.public_key.size()) {
    return failure("the built-in public key is not Base64 of a 32-byte Ed25519 key");
  }
  if (!signature_base64 || signature_base64->empty()) return failure("no signature was given");
  const auto signature = decode_base64(*signature_base64);
  if (!signature || signature->size() != parsed.signature.size()) {
    return failure("the signature is not Base64 of 64 bytes");
  }
  std::ranges::copy(*key, parsed.public_key.begin());
  std::ranges::copy(*signature, parsed.signature.begin());
  return parsed;
}

Result<void> verify_installer_signature(const InstallerSignature& signature, std::span<const std::uint8_t> installer) {
  // Safe to call from any thread and more than once; fails only when no random source is usable.
  if (sodium_init() < 0) return failure("the verifier could not be set up");
  // Ed25519 signs the whole message at once; an empty installer is passed as a zero-length message.
  static const std::uint8_t kEmpty = 0;
  const std::uint8_t* data = installer.empty() ? &kEmpty : installer.data();
  if (crypto_sign_verify_detached(signature.signature.data(), data, installer.size(), signature.public_key.data()) !=
      0) {
    return failure("the signature does not match the installer");
  }
  return success();
}

}  // namespace zelvo::host::update
