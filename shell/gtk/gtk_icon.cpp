#include "shell/gtk/gtk_icon.h"

namespace zelvo::shell::gtk {

GdkPixbuf* icon_pixbuf_from_rgba(std::span<const unsigned char> rgba) {
  constexpr int kSide = 32;
  if (rgba.size() != kSide * kSide * 4) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace zelvo::shell::gtk
