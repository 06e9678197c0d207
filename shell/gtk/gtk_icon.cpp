/*
 * Copies exactly 4096 bytes (32 x 32 x 4) into a pixbuf with rows of 128 bytes, so the caller's
 * data need not outlive it.
 */
#include "shell/gtk/gtk_icon.h"

namespace zelvo::shell::gtk {

GObjectPtr<GdkPixbuf> icon_pixbuf_from_rgba(std::span<const unsigned char> rgba) {
  constexpr int kSide = 32;
  if (rgba.size() != kSide * kSide * 4) return {};
  const GBytesPtr bytes(g_bytes_new(rgba.data(), rgba.size()));
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4));
}

}  // namespace zelvo::shell::gtk
