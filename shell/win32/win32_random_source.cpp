/*
 * Fills the caller's whole buffer from the system's preferred random generator, and turns a
 * negative NTSTATUS into a failure that carries its decimal value.
 */
#include "shell/win32/win32_random_source.h"

#include <windows.h>
// Needs <windows.h> before it.
#include <bcrypt.h>

#include <string>

namespace zelvo::win32 {

Result<void> Win32RandomSource::fill(std::span<unsigned char> bytes) {
  const NTSTATUS status =
      BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return failure("BCryptGenRandom failed: " + std::to_string(status));
  return success();
}

}  // namespace zelvo::win32
