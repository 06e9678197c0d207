// The parts of a WebResourceRequested answer that ICoreWebView2Environment::CreateWebResourceResponse
// takes as text: the status line's reason phrase and the header block. Plain text, no Windows header:
// unit-tested on Linux as well.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::win32 {

// The standard reason phrase of an HTTP status ("OK", "Not Found"), or "Unknown" for a code that
// has none here.
std::string_view http_reason_phrase(int status);

// "Name: value\r\n" for each header, in order. A header whose name is empty or holds anything but
// the token characters, or whose value holds CR, LF or NUL, is left out: it would split the block
// into lines of its own.
std::string web_resource_header_block(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace zelvo::win32
