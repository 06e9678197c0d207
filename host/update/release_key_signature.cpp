#include "host/update/release_key_signature.h"

#include <sodium.h>

#include "host/update/base64_decode.h"

namespace zelvo::host::update {

Result<void> verify_release_key_signature(std::string_view text, std::string_view signature_base64,
                                          std::string_view public_key_base64) {
  const auto key = decode_base64(public_key_base64);
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return failure("the built-in release key is not usable");
  const auto signature = decode_base64(signature_base64);
  if (!signature || signature->size() != crypto_sign_BYTES) return failure("the signature is not Base64 of 64 bytes");
  if (sodium_init() < 0) return failure("the verifier could not be set up");
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                  key->data()) != 0)
    return failure("the signature does not match the statement");
  return success();
}

}  // namespace zelvo::host::update
