// When the WebView2 view of a demo or test build accepts a server certificate that failed the
// system's checks: only the one configured certificate, and only for https://127.0.0.1. Plain text,
// no Windows header: unit-tested on Linux as well.
#pragma once

#include <string_view>

namespace zelvo::win32 {

// True for "https://127.0.0.1" with an optional port, followed by nothing, "/", "?" or "#".
// Other loopback spellings ("localhost", "127.1", "[::1]") and user information are refused.
bool is_loopback_https_url(std::string_view url);

// True when both texts hold a PEM certificate with the same DER bytes: the Base64 body of the
// first CERTIFICATE block compared with all white space and line ends removed. Empty or malformed
// texts never match.
bool same_pem_certificate(std::string_view a, std::string_view b);

// Both checks together: the decision of the certificate-error handler.
inline bool trusts_dev_certificate(std::string_view request_url, std::string_view server_pem,
                                   std::string_view trusted_pem) {
  return is_loopback_https_url(request_url) && same_pem_certificate(server_pem, trusted_pem);
}

}  // namespace zelvo::win32
