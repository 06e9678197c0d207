// UTF-8 inside, UTF-16 at the Windows API: the conversions at that edge and the system's error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zelvo::win32 {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);
// At most `max_units` UTF-16 units of `text`, never ending in the first half of a surrogate pair.
std::wstring_view wide_prefix(std::wstring_view text, std::size_t max_units);
// The system's own message for an error code (GetLastError, a LSTATUS, an HRESULT) in UTF-8, without
// the trailing line end; empty when the system has none.
std::string system_message(DWORD code);
// "<message> (<code>)" without the message's closing full stop; "error <code>" when the system has none.
std::string system_error_text(DWORD code);

}  // namespace zelvo::win32
