// SHA-256 of an open file through the system's BCrypt provider.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace zelvo::win32 {

// Reads the file from its current position to the end and returns the digest as 64 lower-case
// hex digits, or nothing when reading or hashing fails. The handle stays open.
std::optional<std::string> sha256_hex_of_file(HANDLE file);

}  // namespace zelvo::win32
