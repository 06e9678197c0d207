// The fixed configuration of the main window and the page's security rules.
#pragma once

namespace zelvo::hosting {

struct WindowDeclaration {
  const char* label;
  const char* title;
  int width, height;          // inner size at creation
  int min_width, min_height;  // minimum inner size
  bool resizable, decorated, visible, focused, centred;
  const char* start_page;
};

inline constexpr WindowDeclaration kMainWindow{
    "main", "Zelvo VPN", 900, 680, 540, 480, true, true, true, true, true, "zelvo://localhost/index.html"};

// The policy served with every HTML file; script-src gains the inline scripts' hashes when served.
inline constexpr const char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; script-src-attr 'unsafe-inline'; "
    "connect-src 'self' https:; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:";

// Texts in served HTML that the server replaces (script) or leaves in place (style).
inline constexpr const char kScriptNoncePlaceholder[] = "__ZELVO_SCRIPT_NONCE__";
inline constexpr const char kStyleNoncePlaceholder[] = "__ZELVO_STYLE_NONCE__";

}  // namespace zelvo::hosting
