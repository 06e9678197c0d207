#include "shell/win32/webview2_app_origin.h"

#include <cstdio>

#include "shell/win32/ascii_lower.h"

namespace zelvo::win32 {
namespace {

// A JavaScript string literal holding `text`; everything outside printable ASCII, quotes and
// backslashes become \u escapes, so no text can end the literal or the script.
std::string script_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '<' && c != '>') {
      literal += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      literal += escaped;
    }
  }
  return literal + "\"";
}

}  // namespace

bool url_is_on_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || url.size() < origin.size()) return false;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    if (ascii_lower(url[i]) != ascii_lower(origin[i])) return false;
  }
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string script_for_origin_only(std::string_view script, std::string_view origin) {
  std::string wrapped = "if (window.location.origin === ";
  wrapped += script_string_literal(origin);
  wrapped += ") {\n";
  wrapped += script;
  wrapped += "\n}\n";
  return wrapped;
}

}  // namespace zelvo::win32
