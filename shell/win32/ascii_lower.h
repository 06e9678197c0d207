// ASCII case folding for the Windows backend's plain-text parts (URLs, host names, proxy lists):
// only A–Z change, whatever the locale.
#pragma once

namespace zelvo::win32 {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace zelvo::win32
