#include "host/update/release_statement.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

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

constexpr std::string_view kStableChannel = "stable";
constexpr std::string_view kBetaChannel = "beta";

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> known) {
  return std::ranges::find(known, text) != known.end();
}

}  // namespace

std::string release_statement_text(const ReleaseStatementParts& parts) {
  std::string text = "zelvo-vpn-release 2\nproduct ";
  text.append(parts.product).append("\nplatform ").append(parts.platform);
  text.append("\nchannel ").append(parts.channel).append("\nversion ").append(parts.version);
  text.append("\nsize ").append(std::to_string(parts.size));
  text.append("\nsha256 ").append(parts.sha256_hex).append("\n");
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

  const std::string platform = claim.platform.value_or(trust.platform);
  if (!is_one_of(platform, {"WINDOWS", "LINUX"})) {
    return failure("the release's platform is not WINDOWS or LINUX");
  }
  if (platform != trust.platform) return failure("the release is for another platform: " + platform);
  const bool takes_beta = trust.channel == kBetaChannel;
  if (claim.channel && !is_one_of(*claim.channel, {kStableChannel, kBetaChannel})) {
    return failure("the release's channel is not stable or beta");
  }
  if (claim.channel == kBetaChannel && !takes_beta) {
    return failure("the release is on the beta channel; this build takes stable releases only");
  }

  if (sodium_init() < 0) return failure("the verifier could not be set up");
  // A claim without its channel may name any channel the build takes: the signature decides.
  std::vector<std::string_view> channels;
  if (claim.channel) {
    channels.emplace_back(*claim.channel);
  } else {
    channels.emplace_back(kStableChannel);
    if (takes_beta) channels.emplace_back(kBetaChannel);
  }
  const auto signed_as = [&](std::string_view channel) {
    const std::string statement = release_statement_text({.product = product,
                                                          .platform = platform,
                                                          .channel = channel,
                                                          .version = *claim.version,
                                                          .size = *claim.size,
                                                          .sha256_hex = *claim.sha256});
    return crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(statement.data()),
                                       statement.size(), key->data()) == 0;
  };
  if (std::ranges::none_of(channels, signed_as)) return failure("the release signature does not match its statement");
  if (!version->pre_release.empty() && !takes_beta) {
    return failure("version " + *claim.version + " is a pre-release; this build takes stable releases only");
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
