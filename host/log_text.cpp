#include "host/log_text.h"

#include <algorithm>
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

// Characters that change how the rest of a line reads: line and paragraph separators, which some
// viewers break lines at, and the bidirectional controls, which reorder what follows
// ("\u202egnp.exe" shows as "exe.png").
bool reorders_or_breaks_lines(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

char32_t code_point_of(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  char32_t c = sequence.size() == 2 ? (lead & 0x1F) : sequence.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < sequence.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return c;
}

// The escaped text, stopping before the piece that would pass `max_bytes`; `cut` says whether
// anything was left out. Escapes are never split.
std::string escaped(std::string_view text, std::size_t max_bytes, bool& cut) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  cut = false;
  std::string piece;
  for (std::size_t i = 0; i < text.size(); ++i) {
    piece.clear();
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      // A backslash stays as it is (Windows paths read as paths): only a real line break could
      // start a forged entry, and every control character is escaped.
      append_escape(piece, byte);
    } else if (byte >= 0x80) {
      // One whole character, or an escape for a byte that starts no valid one.
      std::size_t end = i + 1;
      while (end < text.size() && end < i + 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      const std::string_view sequence = text.substr(i, end - i);
      if (hosting::is_valid_utf8(sequence)) {
        const char32_t c = code_point_of(sequence);
        // C1 controls (U+0080..U+009F, NEL among them) end lines in some viewers too.
        if ((c >= 0x80 && c <= 0x9F) || reorders_or_breaks_lines(c)) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          piece.append(escape);
        } else {
          piece.append(sequence);
        }
        i = end - 1;
      } else {
        append_escape(piece, byte);
      }
    } else {
      piece.push_back(static_cast<char>(byte));
    }
    if (out.size() + piece.size() > max_bytes) {
      cut = true;
      break;
    }
    out.append(piece);
  }
  return out;
}

}  // namespace

std::string escaped_for_log(std::string_view text) {
  bool cut = false;
  return escaped(text, std::string::npos, cut);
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
  // A long address would make a long line: the log keeps its head.
  bool too_long = false;
  std::string logged = escaped(kept, kMaxLoggedUrlBytes, too_long);
  if (too_long || cut != std::string_view::npos) logged.append("…");
  return logged;
}

}  // namespace zelvo::host
