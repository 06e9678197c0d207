/*
 * Encodes a text with libqrencode and draws the result as an SVG made of a white square and one
 * black path. The library returns a square matrix with a byte per module, and each row's dark runs
 * become rectangles in that path.
 */
#include "host/qr_code.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <qrencode.h>

#include "shell/owned_handle.h"

namespace zelvo::host {
namespace {

constexpr int kQuietZone = 4;

using OwnedQrcode = OwnedPointer<QRcode, QRcode_free>;

}  // namespace

Result<QrSvg> qr_code_svg(const std::string& text) {
  if (text.empty()) return failure("the text is empty");
  if (text.size() > kQrMaxTextBytes)
    return failure("the text is longer than " + std::to_string(kQrMaxTextBytes) + " bytes");

  // Cleared first, so that a value found after a failure does not stem from an earlier call.
  errno = 0;
  const OwnedQrcode code(QRcode_encodeData(static_cast<int>(text.size()),
                                           reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!code) return failure(std::string("the QR encoder failed: ") + (errno ? std::strerror(errno) : "unknown error"));

  const int width = code->width;
  // The margin is added on both sides: a width of 21 gives 21 + 2 * 4 = 29 units.
  const int size = width + 2 * kQuietZone;
  std::string path;
  // One horizontal run of dark modules per path segment; bit 0 of each byte is "dark".
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width;) {
      if (!(code->data[y * width + x] & 1)) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (code->data[y * width + x + run] & 1)) ++run;
      // A run of 7 at x = 0, y = 0 becomes "M4 4h7v1h-7z", a closed rectangle one unit high.
      path += "M" + std::to_string(x + kQuietZone) + " " + std::to_string(y + kQuietZone) + "h" + std::to_string(run) +
              "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  const std::string dim = std::to_string(size);
  QrSvg out;
  out.modules = width;
  out.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + dim + " " + dim +
            "\" shape-rendering=\"crispEdges\"><rect width=\"" + dim + "\" height=\"" + dim +
            "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
  return out;
}

}  // namespace zelvo::host
