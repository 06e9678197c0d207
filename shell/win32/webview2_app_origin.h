// Where the WebView2 view lets the app's own rules apply: which URLs belong to the app origin, and
// the document-start script limited to it. WebView2 runs a document-creation script in every
// document and frame and cannot scope it to an origin, so the script checks the origin itself.
// Plain text, no Windows header: unit-tested on Linux as well.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::win32 {

// True when `url` is a URL of `origin` ("<scheme>://<host>" without a path): the origin followed by
// nothing, "/", "?" or "#". Scheme and host compare without regard to ASCII case.
// "http://zelvo.localhost.example/" and "http://zelvo.localhost@example/" are not on "http://zelvo.localhost".
bool url_is_on_origin(std::string_view url, std::string_view origin);

// `script` wrapped so that it runs only in documents whose location.origin is `origin`. The check
// runs before any script of the document, so the page cannot have changed what it reads.
std::string script_for_origin_only(std::string_view script, std::string_view origin);

}  // namespace zelvo::win32
