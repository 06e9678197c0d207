// The form of an outward URL (web, mail, phone, a VPN client's import link) that is handed to the
// desktop: parsed, checked and normalised, so the handler receives one well-formed URL.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::hosting {

// Refuses a URL holding a space, a control character or invalid UTF-8, and an http(s) URL without a
// host or with a backslash before its path. Then: the scheme and an http(s) host in lower case,
// bytes outside ASCII percent-encoded (the host's are kept), and a mailto URL without its
// "attach"/"attachment" fields (which would ask the mail program to attach a local file).
// The error is the reason, e.g. "it holds a space or a control character".
Result<std::string> outward_url_for_desktop(std::string_view url);

}  // namespace zelvo::hosting
