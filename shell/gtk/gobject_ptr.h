// Owning pointers for GLib and GObject handles: whatever path leaves a scope, the reference goes.
#pragma once

#include <glib-object.h>

#include <memory>

namespace zelvo::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Holds one reference of a GObject (a WebKitWebContext, a GdkPixbuf, an AppIndicator...).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace zelvo::shell::gtk
