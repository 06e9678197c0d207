/*
 * Runs a callback once the window has stayed hidden for a set delay. Hiding arms a one-shot timer,
 * showing cancels it and reports the show, and pending_ holds the timer's id or 0. A delay without
 * a value means no unloading for that case.
 */
#include "shell/gtk/gtk_hidden_unload_timer.h"

#include <algorithm>
#include <utility>

namespace zelvo::shell::gtk {

HiddenUnloadTimer::HiddenUnloadTimer(GtkWidget* window, WebViewUnloading delays, std::function<void()> unload,
                                     std::function<void()> shown)
    : window_(window), delays_(delays), unload_(std::move(unload)), shown_(std::move(shown)) {
  g_signal_connect(window_, "hide", G_CALLBACK(&HiddenUnloadTimer::on_hide), this);
  g_signal_connect(window_, "show", G_CALLBACK(&HiddenUnloadTimer::on_show), this);
}

HiddenUnloadTimer::~HiddenUnloadTimer() {
  cancel();
  g_signal_handlers_disconnect_by_data(window_, this);
}

void HiddenUnloadTimer::start_hidden() {
  if (delays_.after_hidden_start) arm(*delays_.after_hidden_start);
}

void HiddenUnloadTimer::set_delays(WebViewUnloading delays) {
  delays_ = delays;
  cancel();
  if (gtk_widget_get_visible(window_)) return;
  // A window that has never been shown is still in its hidden start and uses that delay. The full
  // delay runs again, however long the window has been hidden.
  const auto delay = ever_shown_ ? delays_.after_hiding : delays_.after_hidden_start;
  if (delay) arm(*delay);
}

void HiddenUnloadTimer::arm(std::chrono::milliseconds delay) {
  cancel();
  // GLib's timeouts count in guint milliseconds; a longer delay waits as long as they can.
  const auto clamped = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
  pending_ = g_timeout_add(static_cast<guint>(clamped), &HiddenUnloadTimer::on_due, this);
}

void HiddenUnloadTimer::cancel() {
  if (pending_) g_source_remove(pending_);
  pending_ = 0;
}

void HiddenUnloadTimer::on_hide(GtkWidget*, gpointer data) {
  auto* self = static_cast<HiddenUnloadTimer*>(data);
  if (self->delays_.after_hiding) self->arm(*self->delays_.after_hiding);
}

void HiddenUnloadTimer::on_show(GtkWidget*, gpointer data) {
  auto* self = static_cast<HiddenUnloadTimer*>(data);
  self->ever_shown_ = true;
  self->cancel();
  if (self->shown_) self->shown_();
}

gboolean HiddenUnloadTimer::on_due(gpointer data) {
  auto* self = static_cast<HiddenUnloadTimer*>(data);
  // Cleared before unload_ runs, so a cancel during that call does not remove the source being
  // dispatched.
  self->pending_ = 0;
  // A show in between cancels the timer; this guards a window shown without GTK's signal.
  if (!gtk_widget_get_visible(self->window_) && self->unload_) self->unload_();
  return G_SOURCE_REMOVE;
}

}  // namespace zelvo::shell::gtk
