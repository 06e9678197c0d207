// Owning pointers for GLib, GObject and WebKit values: whatever path leaves a scope, the reference
// goes. The backend releases GLib values through these and nowhere else.
#pragma once

#include <glib-object.h>

#include "shell/owned_handle.h"

namespace zelvo::shell::gtk {

// Holds one reference of a GObject (a WebKitWebContext, a GdkPixbuf, a GDBusConnection...).
template <class T>
using GObjectPtr = OwnedPointer<T, g_object_unref>;
using GErrorPtr = OwnedPointer<GError, g_error_free>;
// A string (or other block) GLib allocated for the caller.
using GCharPtr = OwnedPointer<gchar, g_free>;
using GBytesPtr = OwnedPointer<GBytes, g_bytes_unref>;
using GVariantPtr = OwnedPointer<GVariant, g_variant_unref>;
// A null-terminated array of strings GLib allocated for the caller (a gchar**).
using GStrvPtr = OwnedPointer<gchar*, g_strfreev>;

// A GDestroyNotify for a block from g_malloc or g_strdup handed to GLib to keep.
inline void free_glib_memory(gpointer memory) { GCharPtr{static_cast<gchar*>(memory)}; }

}  // namespace zelvo::shell::gtk
