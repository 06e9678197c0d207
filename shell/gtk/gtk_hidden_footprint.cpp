/*
 * Hands freed heap back to the system shortly after the window is hidden. Hiding starts a one-shot
 * timer, and showing the window or destroying this object cancels it.
 */
#include "shell/gtk/gtk_hidden_footprint.h"

#include <malloc.h>

namespace zelvo::shell::gtk {

HiddenFootprint::HiddenFootprint(GtkWidget* window) : window_(window) {
  g_signal_connect(window_, "hide", G_CALLBACK(&HiddenFootprint::on_hide), this);
  g_signal_connect(window_, "show", G_CALLBACK(&HiddenFootprint::on_show), this);
}

HiddenFootprint::~HiddenFootprint() {
  cancel_release();
  // The handlers carry this object as their data, so they must go before it does, while the window
  // still exists.
  g_signal_handlers_disconnect_by_data(window_, this);
}

void HiddenFootprint::cancel_release() {
  if (pending_release_) g_source_remove(pending_release_);
  pending_release_ = 0;
}

void HiddenFootprint::on_hide(GtkWidget*, gpointer data) {
  auto* self = static_cast<HiddenFootprint*>(data);
  self->cancel_release();
  self->pending_release_ = g_timeout_add(kReleaseAfterHidingMs, &HiddenFootprint::on_release_due, self);
}

void HiddenFootprint::on_show(GtkWidget*, gpointer data) { static_cast<HiddenFootprint*>(data)->cancel_release(); }

gboolean HiddenFootprint::on_release_due(gpointer data) {
  auto* self = static_cast<HiddenFootprint*>(data);
  // The source ends on return; a stale id would make a later cancel_release remove a source that
  // is gone.
  self->pending_release_ = 0;
  // glibc keeps freed heap for reuse; hidden for hours, nothing reuses it.
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace zelvo::shell::gtk
