// The fixed configuration of the main window and the page's security rules.
#pragma once

#include "hosting/app_identity.h"
#include "shell/desktop_shell.h"

namespace zelvo::hosting {

inline constexpr shell::WindowDeclaration kMainWindow{
    .label = kMainWindowLabel,
    .title = kProductName,
    .width = 900,
    .height = 680,
    .min_width = 540,
    .min_height = 480,
    .resizable = true,
    .decorated = true,
    .visible = true,
    .focused = true,
    .centred = true,
    .app_origin = kAppOrigin,
    .start_page = kStartPage,
    .background_rgb = 0x07090F,  // the page's own background in its default (dark) theme
};

// The policy served with every HTML file; script-src gains the inline scripts' hashes when served, and
// connect-src the service's origins (hosting/page_policy.h).
inline constexpr const char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; script-src-attr 'unsafe-inline'; "
    "connect-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:";

// Texts in served HTML that the server replaces (script) or leaves in place (style).
inline constexpr const char kScriptNoncePlaceholder[] = "__ZELVO_SCRIPT_NONCE__";
inline constexpr const char kStyleNoncePlaceholder[] = "__ZELVO_STYLE_NONCE__";

}  // namespace zelvo::hosting
