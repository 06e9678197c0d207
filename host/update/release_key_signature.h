// A text signed with the release key (the origin list): Ed25519 over its exact bytes.
#pragma once

#include <string_view>

#include "shell/result.h"

namespace zelvo::host::update {

// Success when `signature_base64` is Base64 of the Ed25519 signature of `text` by the key
// `public_key_base64` (Base64 of 32 raw bytes); otherwise why not.
Result<void> verify_release_key_signature(std::string_view text, std::string_view signature_base64,
                                          std::string_view public_key_base64);

}  // namespace zelvo::host::update
