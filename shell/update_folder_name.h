// The name of the folder one update's installer is kept in, made fresh for every update: the
// launcher tells its own leftovers by it (and removes nothing of another name).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelvo::shell {

inline constexpr std::string_view kUpdateFolderPrefix = "zelvo-update-";

// "zelvo-update-" and the 8 random bytes as 16 lower-case hex digits.
inline std::string update_folder_name(std::span<const unsigned char, 8> random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kUpdateFolderPrefix);
  for (const unsigned char b : random) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

// True for exactly the names update_folder_name makes.
inline bool is_update_folder_name(std::string_view name) {
  if (!name.starts_with(kUpdateFolderPrefix) || name.size() != kUpdateFolderPrefix.size() + 16) return false;
  for (const char c : name.substr(kUpdateFolderPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace zelvo::shell
