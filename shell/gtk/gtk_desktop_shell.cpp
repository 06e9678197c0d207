/*
 * Runs the application on GTK's main loop and owns what lives there: the main window, the tray
 * indicator with its menu, and the notifications. init has to come first, since creating the
 * window and copying text are refused before it. Proxy, unloading and benchmark settings are kept
 * in fields and handed to the window when it is created. run queues the ready callback and enters
 * the loop; request_exit leaves it, and the first request fixes the exit code. fail records a
 * reason for run_outcome and then asks for exit code 1.
 */
#include "shell/gtk/gtk_desktop_shell.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>

#include "shell/gtk/gtk_bridge_transport.h"
#include "shell/gtk/gtk_icon.h"
#include "shell/gtk/gtk_message_box.h"
#include "shell/gtk/gtk_ptr.h"
#include "shell/linux/private_temp_file.h"

namespace zelvo::shell::gtk {
namespace {

gboolean run_posted_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  // post allocated the function for a single run. Returning G_SOURCE_REMOVE ends the source, so it
  // cannot fire again on freed data.
  delete task;
  return G_SOURCE_REMOVE;
}

// The tray icon is handed to the tray host as an image file, in the same private folder as the
// update: never a shared folder another user could have prepared.
Result<std::string> write_tray_icon(std::span<const unsigned char> rgba, const std::string& program) {
  const GObjectPtr<GdkPixbuf> pixbuf(icon_pixbuf_from_rgba(rgba));
  if (!pixbuf) return failure("the tray icon is not a 32 x 32 RGBA image");
  gchar* png = nullptr;
  gsize png_size = 0;
  GError* raw_error = nullptr;
  const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &png_size, "png", &raw_error, nullptr);
  // Error and buffer get their owners before the result is looked at, so each return below frees
  // both.
  const GErrorPtr error(raw_error);
  const GCharPtr owned_png(png);
  if (!encoded) return failure(std::string("the tray icon could not be encoded: ") + (error ? error->message : "?"));
  // The length is passed along because PNG data contains zero bytes.
  auto written = posix::write_private_temp_file(program + "-tray-icon.png", std::string_view(png, png_size));
  if (!written) return failure("the tray icon could not be written: " + written.error());
  return written;
}

}  // namespace

GtkDesktopShell::GtkDesktopShell(AppInfo app) : app_(app) {}

GtkDesktopShell::~GtkDesktopShell() = default;

Result<void> GtkDesktopShell::init() {
  // Unlike gtk_init, the check variant returns when no display can be opened, which lets the
  // reason reach the caller.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return failure(std::string("cannot open display: ") + (display && *display ? display : "(DISPLAY is not set)"));
  }
  g_set_prgname(app_.program);
  g_set_application_name(app_.name);
  tray_host_ = std::make_unique<TrayHostWatch>();
  initialised_ = true;
  return success();
}

BridgeTransport GtkDesktopShell::bridge_transport() const { return webkit_bridge_transport(); }

Result<void> GtkDesktopShell::create_main_window(const WindowDeclaration& declaration, WebViewHooks hooks) {
  if (!initialised_) return failure("the display is not open");
  main_label_ = declaration.label;
  auto window = std::make_unique<GtkMainWindow>(app_, declaration, std::move(hooks));
  window->on_destroyed = [this] {
    // The only window closed: the loop ends with a normal exit.
    request_exit(0);
  };
  window->on_start_failure = [this](const std::string& reason) { fail(reason); };
  window->on_automation_close = [this] { request_exit(0); };
  // All settings and callbacks are in place before create(), because a window declared hidden
  // starts its web view inside that call and already reads them.
  window->bench_marks_bridge_delay_ms = bench_marks_bridge_delay_ms_;
  window->unloading = unloading_;
  window->network_proxy = network_proxy_;
  // On failure the local pointer destroys the half-made window and main_window_ keeps its former
  // value.
  if (auto created = window->create(); !created) return created;
  main_window_ = std::move(window);
  return success();
}

ProxyTakesEffect GtkDesktopShell::set_network_proxy(const std::string& proxy_url) {
  network_proxy_ = proxy_url;
  if (main_window_) main_window_->set_network_proxy(proxy_url);
  return ProxyTakesEffect::now;
}

void GtkDesktopShell::set_web_view_unloading(WebViewUnloading unloading) {
  unloading_ = unloading;
  if (main_window_) main_window_->set_unloading(unloading);
}

// The handler is stored in the window only, so this has to follow create_main_window; without a
// window it is dropped.
void GtkDesktopShell::on_main_window_close(std::function<bool()> handler) {
  if (main_window_) main_window_->close_handler = std::move(handler);
}

Result<void> GtkDesktopShell::add_tray(TrayDeclaration tray) {
  const Result<std::string> icon = write_tray_icon(tray.icon_rgba_32, app_.program);
  if (!icon) return failure(icon.error());
  const std::string& icon_path = *icon;
  // Stored before the indicator is made, because set_tray_menu reads the items from tray_.
  tray_ = std::make_unique<TrayDeclaration>(std::move(tray));

  indicator_.reset(app_indicator_new(tray_->id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!indicator_) return failure("the tray icon could not be created");
  app_indicator_set_icon_full(indicator_.get(), icon_path.c_str(), tray_->tooltip.c_str());
  app_indicator_set_title(indicator_.get(), tray_->tooltip.c_str());
  if (auto menu = set_tray_menu(); !menu) return menu;
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  // The callback looks tray_ up when it runs instead of holding on to the declaration passed in.
  tray_activation_ = std::make_unique<TrayActivation>([this] {
    if (tray_ && tray_->on_activate) tray_->on_activate();
  });
  tray_icon_path_ = icon_path;
  return success();
}

// Builds a complete new menu from tray_->items, for add_tray and update_tray alike. The indicator
// is touched only in the last step, so a failure on the way leaves it with the menu it had.
Result<void> GtkDesktopShell::set_tray_menu() {
  // Status notifier hosts open the menu on any click and report no pointer events: on_pointer stays unused.
  // Destroyed on an early return; the indicator takes it over at the end.
  UnownedWidgetPtr menu(gtk_menu_new());
  if (!menu) return failure("the tray menu could not be created");
  for (const auto& item : tray_->items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    if (!entry) return failure("the tray menu item \"" + item.id + "\" could not be created");
    // The entry owns a copy of its id, freed along with it. A pointer into tray_->items would
    // dangle once update_tray replaces the list.
    g_object_set_data_full(G_OBJECT(entry), "zelvo-item-id", g_strdup(item.id.c_str()), &free_glib_memory);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
                       auto* self = static_cast<GtkDesktopShell*>(data);
                       const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "zelvo-item-id"));
                       // The handler may replace the menu: it gets its own copy of the id.
                       const std::string item_id = id ? id : "";
                       if (self->tray_ && self->tray_->on_menu_item && !item_id.empty())
                         self->tray_->on_menu_item(item_id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), entry);
  }
  gtk_widget_show_all(menu.get());
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu.release()));
  return success();
}

void GtkDesktopShell::update_tray(std::string tooltip, std::vector<TrayMenuItem> items) {
  if (!tray_ || !indicator_) return;
  // Items are compared by position, so the same entries in another order count as a change. When
  // ids and texts are all equal, the existing menu stays in place.
  const bool menu_changed = [&] {
    if (items.size() != tray_->items.size()) return true;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].id != tray_->items[i].id || items[i].text != tray_->items[i].text) return true;
    return false;
  }();
  if (tooltip != tray_->tooltip) {
    tray_->tooltip = std::move(tooltip);
    // Status notifier items carry no tooltip of their own here: the title is what hosts show on hover.
    app_indicator_set_title(indicator_.get(), tray_->tooltip.c_str());
  }
  if (menu_changed) {
    tray_->items = std::move(items);
    if (auto menu = set_tray_menu(); !menu)
      std::fprintf(stderr, "%s: the tray menu was not replaced: %s\n", app_.program, menu.error().c_str());
  }
}

// Picks a monitor in three steps: the one under the pointer, the primary one, then the first in
// the list. The result is empty before init or when there is no monitor at all.
std::optional<WindowRoom> GtkDesktopShell::main_window_room() {
  GdkDisplay* display = initialised_ ? gdk_display_get_default() : nullptr;
  if (!display) return std::nullopt;
  // A centred window opens on the pointer's monitor.
  GdkMonitor* monitor = nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  // GDK may report no primary monitor, which is why another fallback follows.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  // In application pixels, as the window's sizes are.
  GdkRectangle area{};
  // The work area leaves out space the desktop reserves, such as panels.
  gdk_monitor_get_workarea(monitor, &area);
  // The window manager's title bar is only known once the window is mapped: room for a usual one.
  constexpr int kTitleBarAllowance = 40;
  // A work area of 1920 x 1040 is returned as {1920, 1040} together with {0, 40}: the allowance is
  // passed on, not subtracted here.
  return WindowRoom{{area.width, area.height}, {0, kTitleBarAllowance}};
}

// Before init there is no watch to ask, so the older XEmbed tray is checked directly.
bool GtkDesktopShell::tray_host_present() { return tray_host_ ? tray_host_->present() : xembed_tray_present(); }

Result<void> GtkDesktopShell::copy_text(const std::string& text) {
  if (!initialised_) return failure("the display is not open");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return failure("the display has no clipboard");
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  // A clipboard manager keeps the text after the program ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return success();
}

Result<void> GtkDesktopShell::notify(const std::string& title, const std::string& body,
                                     std::function<void()> on_click) {
  // Made on first use and then kept, with the icon path as it stands at that moment. A
  // notification shown before add_tray has succeeded therefore fixes an empty path.
  if (!notifications_) notifications_ = std::make_unique<DesktopNotifications>(app_.name, tray_icon_path_);
  return notifications_->show(title, body, std::move(on_click));
}

int GtkDesktopShell::run(std::function<Result<void>()> ready) {
  // Queued, so ready runs inside the main loop, where a failure can end that loop through fail.
  post([this, ready = std::move(ready)] {
    if (auto done = ready(); !done) fail(done.error());
  });
  running_ = true;
  // An exit requested before this point had no loop to quit. Entering gtk_main now would miss that
  // request, so the loop is skipped, ready does not run, and the stored code is returned.
  if (!exit_requested_) gtk_main();
  running_ = false;
  return exit_code_;
}

void GtkDesktopShell::fail(const std::string& reason) {
  // The first reason stands; failures that follow from it do not overwrite it.
  if (failure_) return;
  failure_ = reason;
  request_exit(1);
}

void GtkDesktopShell::request_exit(int code) {
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_code_ = code;
  // A passive indicator is hidden by the tray host, so the icon goes before the process ends.
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  // gtk_main_quit is valid only inside a running loop. Before that, setting exit_requested_ is
  // enough, as run checks it.
  if (running_ && gtk_main_level() > 0) gtk_main_quit();
}

// GLib lets any thread add a source, and the task then runs on the thread of the main loop. The
// default priority puts it ahead of ordinary idle work, and tasks of equal priority run in the
// order they were posted.
void GtkDesktopShell::post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted_task, new std::function<void()>(std::move(task)), nullptr);
}

Window* GtkDesktopShell::find_window(const std::string& label) {
  // main_window_ stays set after its GTK window has been destroyed, so alive() decides whether
  // there is still a window to hand out.
  return main_window_ && label == main_label_ && main_window_->alive() ? main_window_.get() : nullptr;
}

void GtkDesktopShell::show_error(const std::string& text) { GtkErrorBox(app_.name).show_error(text); }

}  // namespace zelvo::shell::gtk
