/*
 * Makes OwnedIcon objects in two ways: by copying raw RGBA pixels into a bitmap and turning that
 * into an icon, or by loading the icon group built into the executable. Both return an empty owner
 * on failure, so a caller can try one and fall back to the other.
 */
#include "shell/win32/win32_icon.h"

namespace zelvo::win32 {

OwnedIcon icon_from_rgba_32(std::span<const unsigned char> rgba) {
  constexpr int kSide = 32;
  if (rgba.size() != kSide * kSide * 4) return {};
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = kSide;
  header.bV5Height = -kSide;  // top-down, like the bytes
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // Read as little-endian 32-bit values, these masks put blue in byte 0, green in 1, red in 2 and
  // alpha in 3, the order the loop below writes.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return {};
  auto* pixels = static_cast<unsigned char*>(bits);
  for (size_t i = 0; i < kSide * kSide; ++i) {  // RGBA to BGRA
    pixels[i * 4 + 0] = rgba[i * 4 + 2];
    pixels[i * 4 + 1] = rgba[i * 4 + 1];
    pixels[i * 4 + 2] = rgba[i * 4 + 0];
    pixels[i * 4 + 3] = rgba[i * 4 + 3];
  }
  HBITMAP mask = CreateBitmap(kSide, kSide, 1, 1, nullptr);  // unused beside the alpha channel
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it succeeded.
  DeleteObject(colour);
  DeleteObject(mask);
  return OwnedIcon(icon);
}

// Loaded without LR_SHARED, so the icon belongs to the caller and OwnedIcon may destroy it.
OwnedIcon program_icon(int size) {
  return OwnedIcon(static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, size, size, 0)));
}

}  // namespace zelvo::win32
