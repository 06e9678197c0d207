/*
 * Supplies the text half of each answer on_web_resource_requested gives: a fixed lookup for the
 * reason phrase and a filtered join for the headers. No state is kept between calls.
 */
#include "shell/win32/webview2_resource_response.h"

#include <cstring>

namespace zelvo::win32 {
namespace {

// RFC 9110 token characters.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && !std::strchr("!#$%&'*+-.^_`|~", c)) return false;
  }
  return true;
}

// The explicit length 3 keeps the NUL in the searched set; built from the bare literal, the view
// would end before it. An empty value passes.
bool is_single_line(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == value.npos; }

}  // namespace

// The views point at string literals, so they stay valid after the call.
std::string_view http_reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

std::string web_resource_header_block(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    // A refused header is dropped alone; the others still go out.
    if (!is_token(name) || !is_single_line(value)) continue;
    block += name;
    block += ": ";
    block += value;
    block += "\r\n";
  }
  return block;
}

}  // namespace zelvo::win32
