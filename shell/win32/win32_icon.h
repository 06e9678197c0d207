// Icons for the window and the tray, from the program's icon group or a 32 x 32 RGBA image.
#pragma once

#include <windows.h>

#include <span>

namespace zelvo::win32 {

// The icon group the program file carries (resource id 32512).
inline constexpr int kAppIconResource = 32512;

// Owns one HICON.
class OwnedIcon {
 public:
  OwnedIcon() = default;
  explicit OwnedIcon(HICON icon) : icon_(icon) {}
  ~OwnedIcon() { reset(); }
  OwnedIcon(OwnedIcon&& other) noexcept : icon_(other.icon_) { other.icon_ = nullptr; }
  OwnedIcon& operator=(OwnedIcon&& other) noexcept {
    if (this != &other) {
      reset();
      icon_ = other.icon_;
      other.icon_ = nullptr;
    }
    return *this;
  }
  HICON get() const { return icon_; }
  void reset() {
    if (icon_) DestroyIcon(icon_);
    icon_ = nullptr;
  }

 private:
  HICON icon_ = nullptr;
};

// A 32 x 32 icon from straight-alpha RGBA bytes; empty when the bytes are not 32 x 32 x 4.
OwnedIcon icon_from_rgba_32(std::span<const unsigned char> rgba);
// The program's icon group at the given size, or empty when the program carries none.
OwnedIcon program_icon(int size);

}  // namespace zelvo::win32
