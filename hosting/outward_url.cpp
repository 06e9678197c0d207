/*
 * Turns a URL into the form handed to the desktop, or says why it is refused. Checks on the whole
 * text come first, then the scheme decides the path: http and https URLs are taken apart and
 * rebuilt, while others keep their text after a lower-cased scheme. Non-ASCII bytes are
 * percent-encoded outside a web URL's host, and mailto loses its attachment fields last.
 */
#include "hosting/outward_url.h"

#include "hosting/ascii_text.h"
#include "hosting/url_parts.h"
#include "hosting/utf8.h"

namespace zelvo::hosting {
namespace {

bool is_space_or_control(unsigned char c) { return c <= 0x20 || c == 0x7F; }

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ignoring_ascii_case(a, b);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Works byte by byte, so é, C3 A9 in UTF-8, becomes %C3%A9. An existing % is ASCII and is copied,
// so escapes already present are not encoded twice.
void append_percent_encoded_non_ascii(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
}

// A field name as a mail program reads it: percent escapes decoded once.
std::string decoded_field_name(std::string_view name) {
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
      // "%61ttach" gives 6 * 16 + 1 = 97, the letter a, and so reads as "attach". An incomplete
      // escape is kept as it stands.
      decoded.push_back(static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2])));
      i += 2;
    } else {
      decoded.push_back(name[i]);
    }
  }
  return decoded;
}

bool is_attachment_field(std::string_view field) {
  // With no "=", find returns npos and the whole field is taken as the name.
  const std::string name = decoded_field_name(field.substr(0, field.find('=')));
  return same_ignoring_ascii_case(name, "attach") || same_ignoring_ascii_case(name, "attachment");
}

// "mailto:<to>?<field>=<value>&...": every field but attach and attachment, in order. Names are
// judged decoded, and ";" counts as a separator too, since some mail programs split there.
std::string without_attachments(std::string_view mailto) {
  const std::size_t question = mailto.find('?');
  if (question == std::string_view::npos) return std::string(mailto);
  std::string kept(mailto.substr(0, question));
  std::string_view fields = mailto.substr(question + 1);
  char separator = '?';
  bool first = true;
  while (!fields.empty()) {
    const std::size_t end = fields.find_first_of("&;");
    const std::string_view field = fields.substr(0, end);
    // A kept field after the first keeps the separator that preceded it in the original.
    const char next = end == std::string_view::npos ? '&' : fields[end];
    fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
    if (!field.empty() && !is_attachment_field(field)) {
      // The first kept field always gets "?", even when fields before it were dropped:
      // "mailto:a?attach=x&b=1;c=2" becomes "mailto:a?b=1;c=2".
      kept.push_back(first ? '?' : separator);
      kept.append(field);
      first = false;
    }
    separator = next;
  }
  return kept;
}

Result<std::string> normalised_web_url(std::string_view url, std::string_view scheme) {
  std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return failure("it has no host");
  rest.remove_prefix(2);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  // Some parsers read a backslash as a slash, others as part of the host: one URL, two places.
  if (authority.find('\\') != std::string_view::npos) return failure("its host part holds a backslash");
  // The last @ ends the user info, so in "a@b@host" the host is "host".
  const std::size_t at = authority.rfind('@');
  const std::string_view user_info = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  const std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  // A bare port such as ":80" counts as no host.
  if (host_port.empty() || host_port.front() == ':') return failure("it has no host");

  std::string out(scheme);
  out.append("://");
  append_percent_encoded_non_ascii(out, user_info);
  // Only A to Z change here; a non-ASCII host name stays in UTF-8 and is not percent-encoded.
  for (const char c : host_port) out.push_back(lower(c));
  if (authority_end != std::string_view::npos) append_percent_encoded_non_ascii(out, rest.substr(authority_end));
  return out;
}

}  // namespace

Result<std::string> outward_url_for_desktop(std::string_view url) {
  for (const char c : url) {
    if (is_space_or_control(static_cast<unsigned char>(c))) return failure("it holds a space or a control character");
  }
  // Must come before the encoding, which would turn invalid bytes into plain ASCII escapes and
  // hide them.
  if (!is_valid_utf8(url)) return failure("it is not valid UTF-8");
  const std::string scheme = url_scheme_lower(url);
  if (scheme.empty()) return failure("it has no scheme");
  if (scheme == "http" || scheme == "https") return normalised_web_url(url, scheme);

  std::string out = scheme;
  out.push_back(':');
  append_percent_encoded_non_ascii(out, url.substr(scheme.size() + 1));
  if (scheme == "mailto") return without_attachments(out);
  return out;
}

}  // namespace zelvo::hosting
