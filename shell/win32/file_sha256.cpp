/*
 * Hashes an already open file in 64 KiB pieces, so memory use stays the same however large the
 * file is. The local Sha256 object opens the BCrypt handles in its constructor, the read loop
 * feeds it piece by piece, and finish() fills the 32-byte digest that is then spelled out as hex.
 * A failure at any of these steps gives an empty optional, never a partial digest.
 */
#include "shell/win32/file_sha256.h"

#include <bcrypt.h>

#include <array>
#include <vector>

namespace zelvo::win32 {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// The provider and hash objects, closed in reverse order of opening.
class Sha256 {
 public:
  Sha256() {
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      algorithm_ = nullptr;
      return;
    }
    if (!succeeded(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() {
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }

  bool ready() const { return hash_ != nullptr; }
  bool add(const BYTE* data, ULONG size) { return succeeded(BCryptHashData(hash_, const_cast<PUCHAR>(data), size, 0)); }
  bool finish(std::array<BYTE, 32>& digest) {
    return succeeded(BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::optional<std::string> sha256_hex_of_file(HANDLE file) {
  Sha256 sha;
  if (!sha.ready()) return std::nullopt;
  std::vector<BYTE> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return std::nullopt;
    // A successful read of zero bytes marks the end; a file with nothing left to read gets here at
    // once and yields the digest of no data.
    if (got == 0) break;
    if (!sha.add(buffer.data(), got)) return std::nullopt;
  }
  std::array<BYTE, 32> digest{};
  if (!sha.finish(digest)) return std::nullopt;
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (BYTE b : digest) {
    // High nibble first: the byte 0xA7 becomes "a7".
    hex.push_back(hex_digits[b >> 4]);
    hex.push_back(hex_digits[b & 0x0f]);
  }
  return hex;
}

}  // namespace zelvo::win32
