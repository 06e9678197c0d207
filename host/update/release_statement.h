// Signed release statements: what the service claims about a release, checked before anything is
// downloaded. The statement is the exact text
//   "zelvo-vpn-release 2\nproduct <identifier>\nplatform WINDOWS|LINUX\nchannel stable|beta\n"
//   "version <version>\nsize <bytes>\nsha256 <64 lower-case hex>\n"
// and the signature is Base64 of the Ed25519 signature over those bytes with the release key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::host::update {

// The error texts of every refusal begin with this; the page then offers the release by no other road.
inline constexpr char kUpdateRefusedPrefix[] = "update refused: ";

// What the page passes on from the service's release answer. `product` and `platform` are optional:
// when absent the statement is taken to name this program and its platform. Without `channel` the
// statement may name any channel the build takes.
struct ReleaseClaim {
  std::optional<std::string> product;
  std::optional<std::string> platform;
  std::optional<std::string> channel;
  std::optional<std::string> version;
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;
  std::optional<std::string> signature;
};

// What the running program trusts and is.
struct ReleaseTrust {
  std::string product;            // this program's identifier
  std::string running_version;    // this program's version
  std::string public_key_base64;  // Base64 of the raw 32-byte Ed25519 release key
  std::uint64_t max_bytes = 0;    // the largest installer accepted
  std::string platform;           // the releases this build installs: "WINDOWS" or "LINUX"
  std::string channel;            // "stable" (releases only) or "beta" (pre-releases and the beta channel too)
};

// A claim whose statement verified: the download must have exactly this size and digest.
struct VerifiedRelease {
  std::string version;
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
};

// The parts of a statement, in its order.
struct ReleaseStatementParts {
  std::string_view product;
  std::string_view platform;
  std::string_view channel;
  std::string_view version;
  std::uint64_t size = 0;
  std::string_view sha256_hex;
};

std::string release_statement_text(const ReleaseStatementParts& parts);

// Refuses (the reason, without the prefix) an incomplete or malformed claim, another product or
// platform, a bad signature, a pre-release or beta-channel release for a stable build, a version not
// newer than the running one, or a size over the cap.
Result<VerifiedRelease> verify_release_claim(const ReleaseClaim& claim, const ReleaseTrust& trust);

// SHA-256 over bytes that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  std::array<std::uint8_t, 32> finish();

 private:
  alignas(64) unsigned char state_[128];  // crypto_hash_sha256_state, opaque here
};

std::string lower_hex(const std::array<std::uint8_t, 32>& bytes);

}  // namespace zelvo::host::update
