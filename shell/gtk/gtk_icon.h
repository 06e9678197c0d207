// The program's 32 x 32 RGBA icon as a GdkPixbuf, for the window and the tray.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

#include "shell/gtk/gobject_ptr.h"

namespace zelvo::shell::gtk {

// A new pixbuf, or null when `rgba` is not 32 x 32 x 4 bytes.
GObjectPtr<GdkPixbuf> icon_pixbuf_from_rgba(std::span<const unsigned char> rgba);

}  // namespace zelvo::shell::gtk
