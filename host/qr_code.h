// A QR code of a text as an SVG picture, made with libqrencode. Runs anywhere; no I/O.
#pragma once

#include <cstddef>
#include <string>

#include "shell/result.h"

namespace zelvo::host {

// The longest text a code is made for: a subscription URL is far shorter, and the densest code
// a phone still reads from a screen holds about this much.
inline constexpr std::size_t kQrMaxTextBytes = 1024;

struct QrSvg {
  std::string svg;  // a standalone SVG document: black modules on white, 4 modules of quiet zone
  int modules = 0;  // the code's width in modules, without the quiet zone
};

// The code of `text` as 8-bit data, error correction level M, the smallest version that holds it.
// Fails with a reason for an empty text, one longer than kQrMaxTextBytes, or an encoder error.
Result<QrSvg> qr_code_svg(const std::string& text);

}  // namespace zelvo::host
