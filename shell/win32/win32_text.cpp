/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into readable UTF-8. Error
 * texts arrive as UTF-16 and pass through the same conversion as other text.
 */
#include "shell/win32/win32_text.h"

#include "shell/win32/win32_handles.h"

namespace zelvo::win32 {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. With an explicit input length the count has no terminating NUL,
  // so the string gets exactly the converted units.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string system_message(DWORD code) {
  OwnedLocal<wchar_t> buffer;
  // FormatMessageW allocates the buffer itself; a length of 0 leaves the text empty.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer.get(), length) : std::wstring();
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return to_utf8(text);
}

std::string system_error_text(DWORD code) {
  std::string text = system_message(code);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return text + " (" + std::to_string(code) + ")";
}

std::wstring_view wide_prefix(std::wstring_view text, std::size_t max_units) {
  if (text.size() <= max_units) return text;
  std::size_t end = max_units;
  // With max_units 2 and one plain unit before a surrogate pair, text[1] is the pair's first half,
  // so end drops to 1. A limit of 0 must not look at text[end - 1].
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return text.substr(0, end);
}

}  // namespace zelvo::win32
