// Owning pointers for GTK widgets not yet handed to an owner and for WebKit's boxed
// (reference-counted, non-GObject) values; the GObject and GLib ones are in gobject_ptr.h.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"

namespace zelvo::shell::gtk {

// A widget built here and not yet given to a container or an owner (a menu for the tray): dropped, it
// is destroyed; given away, it is released from the pointer first.
using UnownedWidgetPtr = OwnedPointer<GtkWidget, gtk_widget_destroy>;

using WebKitUserScriptPtr = OwnedPointer<WebKitUserScript, webkit_user_script_unref>;
using WebKitApplicationInfoPtr = OwnedPointer<WebKitApplicationInfo, webkit_application_info_unref>;
using WebKitScriptMessageReplyPtr = OwnedPointer<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

}  // namespace zelvo::shell::gtk
