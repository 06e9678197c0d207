#include "host/log_text.h"

#include <cstdio>

#include "hosting/url_parts.h"
#include "hosting/utf8.h"

namespace zelvo::host {
namespace {

void append_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\t':
      out.append("\\t");
      return;
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out.append(hex);
    }
  }
}

}  // namespace

std::string escaped_for_log(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      // A backslash stays as it is (Windows paths read as paths): only a real line break could
      // start a forged entry, and every control character is escaped.
      append_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 controls (U+0080..U+009F), NEL among them, which some viewers treat as a line end.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
      out.append(escape);
      ++i;
    } else if (byte >= 0x80) {
      // Copies one whole character, or escapes a byte that starts no valid one.
      std::size_t end = i + 1;
      while (end < text.size() && end < i + 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      const std::string_view sequence = text.substr(i, end - i);
      if (hosting::is_valid_utf8(sequence)) {
        out.append(sequence);
        i = end - 1;
      } else {
        append_escape(out, byte);
      }
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

std::string url_for_log(std::string_view url) {
  std::string kept;
  const std::size_t cut = url.find_first_of("?#");
  std::string_view head = url.substr(0, cut);
  const std::string scheme = hosting::url_scheme_lower(head);
  const std::size_t authority_start = scheme.empty() ? std::string_view::npos : head.find("//", scheme.size());
  if (authority_start == scheme.size() + 1) {
    const std::size_t authority_end = head.find('/', authority_start + 2);
    const std::string_view authority = head.substr(authority_start + 2, authority_end - (authority_start + 2));
    const std::size_t at = authority.rfind('@');
    kept.append(head.substr(0, authority_start + 2));
    kept.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (authority_end != std::string_view::npos) kept.append(head.substr(authority_end));
  } else {
    kept.append(head);
  }
  if (cut != std::string_view::npos) kept.append("…");
  return escaped_for_log(kept);
}

}  // namespace zelvo::host
