#include "host/update/release_statement.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "host/update/base64_decode.h"
#include "host/update/release_version.h"

namespace zelvo::host::update {
namespace {

static_assert(sizeof(crypto_hash_sha256_state) <= 128, "the SHA-256 state must fit its storage");

// Texts taken into the statement are printable ASCII without spaces, so no claim can add a line.
bool is_statement_word(std::string_view text, std::size_t max_length) {
  return !text.empty() && text.size() <= max_length &&
         std::ranges::all_of(text, [](char c) { return c > ' ' && c < 0x7f; });
}

std::optional<std::array<std::uint8_t, 32>> parse_sha256_hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int value = 0;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      return std::nullopt;  // lower case only: the statement has one spelling
    }
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | value);
  }
  return bytes;
}

}  // namespace

std::string release_statement_text(std::string_view product, std::string_view version, std::uint64_t size,
                                   std::string_view sha256_hex) {
  std::string text = "zelvo-vpn-release 1\nproduct ";
  text.append(product).append("\nversion ").append(version).append("\nsize ").append(std::to_string(size));
  text.append("\nsha256 ").append(sha256_hex).append("\n");
  return text;
}

Result<VerifiedRelease> verify_release_claim(const ReleaseClaim& claim, const ReleaseTrust& trust) {
  // Form first: every part must be there and well-formed before anything is compared.
  if (!claim.version || !claim.size || !claim.sha256 || !claim.signature) {
    std::string missing;
    const auto note = [&missing](bool absent, const char* name) {
      if (!absent) return;
      if (!missing.empty()) missing += ", ";
      missing += name;
    };
    note(!claim.version, "version");
    note(!claim.size, "size");
    note(!claim.sha256, "sha256");
    note(!claim.signature, "signature");
    return failure("the release statement is incomplete (no " + missing + ")");
  }
  if (!is_statement_word(*claim.version, 64)) return failure("the release version is not a version text");
  const auto version = parse_release_version(*claim.version);
  if (!version) return failure("the release version \"" + *claim.version + "\" is not a dotted version number");
  const auto digest = parse_sha256_hex(*claim.sha256);
  if (!digest) return failure("the release's sha256 is not 64 lower-case hex digits");
  if (*claim.size == 0) return failure("the release's size is 0 bytes");
  const auto key = decode_base64(trust.public_key_base64);
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
    return failure("the built-in release key is not Base64 of a 32-byte Ed25519 key");
  }
  const auto signature = decode_base64(*claim.signature);
  if (!signature || signature->size() != crypto_sign_BYTES) {
    return failure("the release signature is not Base64 of 64 bytes");
  }

  const std::string product = claim.product.value_or(trust.product);
  if (product != trust.product) {
    const std::string shown = is_statement_word(product, 100) ? product : "(unreadable)";
    return failure("the release is for another product: " + shown);
  }

  if (sodium_init() < 0) return failure("the verifier could not be set up");
  const std::string statement = release_statement_text(product, *claim.version, *claim.size, *claim.sha256);
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(statement.data()),
                                  statement.size(), key->data()) != 0) {
    return failure("the release signature does not match its statement");
  }

  // Only a signed statement is compared: the signature is what makes the version worth reading.
  const auto running = parse_release_version(trust.running_version);
  if (!running || compare_release_versions(*version, *running) <= 0) {
    return failure("version " + *claim.version + " is not newer than the running " + trust.running_version);
  }
  if (*claim.size > trust.max_bytes) {
    return failure("the release's size of " + std::to_string(*claim.size) + " bytes is over the limit of " +
                   std::to_string(trust.max_bytes) + " bytes");
  }
  return VerifiedRelease{*claim.version, *claim.size, *digest};
}

Sha256::Sha256() {
  // Hashing works even if the set-up fails; it only picks the fastest implementation.
  [[maybe_unused]] const int set_up = sodium_init();
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256::update(const void* data, std::size_t size) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                            static_cast<const unsigned char*>(data), size);
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), digest.data());
  return digest;
}

std::string lower_hex(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace zelvo::host::update
