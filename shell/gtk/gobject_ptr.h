// Owning pointers for GLib, GObject and WebKit values: whatever path leaves a scope, the reference
// goes. The backend releases GLib values through these and nowhere else.
#pragma once

#include <glib-object.h>

#include <memory>

namespace zelvo::shell::gtk {

// A deleter that calls one of GLib's release functions (g_object_unref, g_free, a boxed type's unref).
template <auto Release>
struct GlibRelease {
  template <class T>
  void operator()(T* value) const {
    if (value) Release(value);
  }
};

// Holds one reference of a GObject (a WebKitWebContext, a GdkPixbuf, a GDBusConnection...).
template <class T>
using GObjectPtr = std::unique_ptr<T, GlibRelease<&g_object_unref>>;
using GErrorPtr = std::unique_ptr<GError, GlibRelease<&g_error_free>>;
// A string (or other block) GLib allocated for the caller.
using GCharPtr = std::unique_ptr<gchar, GlibRelease<&g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GlibRelease<&g_bytes_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, GlibRelease<&g_variant_unref>>;

// A GDestroyNotify for a block from g_malloc or g_strdup handed to GLib to keep.
inline void free_glib_memory(gpointer memory) { GCharPtr{static_cast<gchar*>(memory)}; }

}  // namespace zelvo::shell::gtk
