#include "shell/gtk/gtk_main_window.h"

#include <gdk/gdkkeysyms.h>
#include <libsoup/soup.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/gtk/gtk_bridge_transport.h"
#include "shell/gtk/gtk_icon.h"
#include "shell/linux/private_folder.h"
#include "shell/linux/resident_file_pages.h"

#ifdef ZELVO_TESTING
#include "shell/gtk/gtk_bench_marks.h"
#endif

namespace zelvo::shell::gtk {
namespace {

// Carries one answer back through WebKit's reply object. A reply dropped unsent (a call without the
// run key) is parked, so its caller's promise stays pending instead of settling.
class WebKitBridgeReply : public BridgeReply {
 public:
  WebKitBridgeReply(WebKitScriptMessageReply* reply, JSCContext* context,
                    std::shared_ptr<GtkMainWindow::UnansweredReplies> parking)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        parking_(std::move(parking)) {}
  ~WebKitBridgeReply() override {
    if (!answered_) parking_->park(std::move(reply_));
  }
  void send(std::string answer_json) override {
    if (answered_) return;
    answered_ = true;
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_.get(), answer_json.c_str()));
    if (!value) value.reset(jsc_value_new_null(context_.get()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  WebKitScriptMessageReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  std::shared_ptr<GtkMainWindow::UnansweredReplies> parking_;
  bool answered_ = false;
};

// Starting WebKit and GTK frees a few MiB that the allocator would keep for the life of the process,
// which in the tray is hours. Once the page has loaded and settled, that memory goes back to the system.
constexpr guint kStartUpSettledMs = 2000;
void release_start_up_memory_later() {
  g_timeout_add(
      kStartUpSettledMs,
      +[](gpointer) -> gboolean {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

std::string css_colour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

GdkRGBA rgba_of(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

// "zelvo://localhost" -> "zelvo".
std::string scheme_of(const char* origin) {
  const std::string text = origin ? origin : "";
  return text.substr(0, text.find(':'));
}

}  // namespace

void GtkMainWindow::UnansweredReplies::park(WebKitScriptMessageReplyPtr reply) {
  parked_.push_back(std::move(reply));
  // Freed unanswered, the oldest settles on the page's side; the newest stay pending.
  if (parked_.size() > kLimit) parked_.pop_front();
}

GtkMainWindow::GtkMainWindow(const AppInfo& app, const WindowDeclaration& declaration, WebViewHooks hooks)
    : app_(app), declaration_(declaration), app_scheme_(scheme_of(declaration.app_origin)), hooks_(std::move(hooks)) {}

GtkMainWindow::~GtkMainWindow() {
  if (view_start_) g_source_remove(view_start_);
  if (memory_release_) g_source_remove(memory_release_);
  unload_timer_.reset();
  hidden_footprint_.reset();
  if (window_ && !destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

Result<void> GtkMainWindow::create() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), declaration_.title);
  gtk_window_set_default_size(GTK_WINDOW(window_), declaration_.width, declaration_.height);
  GdkGeometry hints{};
  hints.min_width = declaration_.min_width;
  hints.min_height = declaration_.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window_), declaration_.centred ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_resizable(GTK_WINDOW(window_), declaration_.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), declaration_.decorated);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), declaration_.focused);
  // Until the page draws itself the window shows the page's background, not the desktop theme's.
  const GObjectPtr<GtkCssProvider> background(gtk_css_provider_new());
  const std::string background_css = "window { background-color: " + css_colour(declaration_.background_rgb) + "; }";
  if (gtk_css_provider_load_from_data(background.get(), background_css.c_str(), -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(background.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (const GObjectPtr<GdkPixbuf> icon{icon_pixbuf_from_rgba(hooks_.window_icon_rgba_32)}) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
    gtk_window_set_default_icon(icon.get());
  }

  // Files dropped on the window must neither reach the page nor navigate the view.
  gtk_drag_dest_unset(window_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkMainWindow::on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkMainWindow::on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkMainWindow::on_window_state), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkMainWindow::on_key_press), this);
#ifdef ZELVO_TESTING
  if (bench_marks_bridge_delay_ms) install_bench_window_mark(window_);
#endif
  hidden_footprint_ = std::make_unique<HiddenFootprint>(window_);
  unload_timer_ = std::make_unique<HiddenUnloadTimer>(
      window_, unloading, [this] { unload_web_view(); }, [this] { restore_web_view(); });
  if (!declaration_.visible) {
    if (auto started = start_web_view(); !started) return started;
    if (unload_timer_) unload_timer_->start_hidden();
    return success();
  }

  // The window goes on screen first and the web view follows once it has been drawn: WebKit takes a
  // few hundred milliseconds to make its context and view, and the window need not wait for them
  // (WebView2 is made after its window in the same way). Should the window not be mapped soon (a
  // slow window manager), the view starts anyway.
  g_signal_connect(window_, "map-event", G_CALLBACK(&GtkMainWindow::on_first_map), this);
  schedule_web_view_start(g_timeout_add(kWebViewStartFallbackMs, &GtkMainWindow::on_web_view_start_due, this));
  gtk_widget_show(window_);
  return success();
}

gboolean GtkMainWindow::on_first_map(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&GtkMainWindow::on_first_map), data);
  // An idle runs after the frame that draws the window.
  self->schedule_web_view_start(g_idle_add(&GtkMainWindow::on_web_view_start_due, self));
  return FALSE;
}

void GtkMainWindow::schedule_web_view_start(guint source) {
  if (view_start_) g_source_remove(view_start_);
  view_start_ = source;
}

gboolean GtkMainWindow::on_web_view_start_due(gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  self->view_start_ = 0;
  if (!self->window_ || self->view_ || self->destroyed_) return G_SOURCE_REMOVE;
  const Result<void> started = self->start_web_view();
  if (!self->unloaded_) {
    if (!started && self->on_start_failure) self->on_start_failure(started.error());
    return G_SOURCE_REMOVE;
  }
  // Coming back after an unload: the launcher ran fine before, so a failure is reported, not fatal;
  // the next show tries again.
  if (!started) {
    std::fprintf(stderr, "%s: the page could not be brought back: %s\n", self->app_.program, started.error().c_str());
    return G_SOURCE_REMOVE;
  }
  self->unloaded_ = false;
  if (self->hooks_.on_web_view_presence) self->hooks_.on_web_view_presence(true);
  return G_SOURCE_REMOVE;
}

void GtkMainWindow::set_network_proxy(std::string proxy_url) {
  network_proxy = std::move(proxy_url);
  if (context_) apply_network_proxy();
}

// The network process of this context takes it for every request from then on.
void GtkMainWindow::apply_network_proxy() {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_.get());
  if (network_proxy.empty()) {
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    return;
  }
  // No hosts are left out: the loopback service of tests goes through the proxy like any other.
  const OwnedPointer<WebKitNetworkProxySettings, webkit_network_proxy_settings_free> settings(
      webkit_network_proxy_settings_new(network_proxy.c_str(), nullptr));
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings.get());
}

Result<void> GtkMainWindow::make_web_context() {
  // Persistent website data: local storage (the session among it) lives under the profile folder
  // across restarts, so the folder is the user's alone before WebKit writes anything into it.
  // A folder another user holds would receive the session: the start fails with the reason instead.
  if (auto made = posix::make_private_folder(hooks_.profile_folder); !made)
    return failure("the web view profile folder cannot be used: " + made.error());
  const std::string data_dir = hooks_.profile_folder;
  const std::string cache_dir = hooks_.profile_folder + "/cache";
  const GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!context_) return failure("the web view could not be started (no web context)");

  apply_network_proxy();

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme_.c_str());
  webkit_web_context_register_uri_scheme(context_.get(), app_scheme_.c_str(), &GtkMainWindow::on_scheme_request, this,
                                         nullptr);

  if (!hooks_.trusted_dev_cert_pem.empty()) {
    GError* raw_error = nullptr;
    const GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_pem(hooks_.trusted_dev_cert_pem.c_str(), -1, &raw_error));
    const GErrorPtr error(raw_error);
    if (certificate) {
      webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate.get(), "127.0.0.1");
    } else {
      std::fprintf(stderr, "%s: the demo certificate is unusable: %s\n", app_.program, error ? error->message : "?");
    }
  }

  if (hooks_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&GtkMainWindow::on_automation_started), this);
  }
  return success();
}

Result<void> GtkMainWindow::start_web_view() {
  if (!context_) {
    if (auto made = make_web_context(); !made) return made;
  }
  content_manager_.reset(webkit_user_content_manager_new());
  // The bridge, with this run's key, goes into our own pages only, whatever the view might show.
  const std::string app_pages = std::string(declaration_.app_origin) + "/*";
  const gchar* const allowed_pages[] = {app_pages.c_str(), nullptr};
  const WebKitUserScriptPtr script(
      webkit_user_script_new(hooks_.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_pages, nullptr));
  webkit_user_content_manager_add_script(content_manager_.get(), script.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(),
                                                                              kBridgeHandlerName, nullptr))
    return failure("the web view's script message handler could not be registered");
  g_signal_connect(content_manager_.get(), bridge_signal_name().c_str(), G_CALLBACK(&GtkMainWindow::on_bridge_message),
                   this);

  const GObjectPtr<WebKitSettings> owned_settings(webkit_settings_new());
  WebKitSettings* settings = owned_settings.get();
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The page opens VPN client links with window.open after awaiting the bridge, without a fresh gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Where GPU compositing is unavailable (virtual machines, remote and virtual displays) the
  // accelerated renderer stops delivering animation frames and the page's views never appear.
  // The page is light enough to draw in software everywhere.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_manager_.get(), "settings", settings, "is-controlled-by-automation",
                                       hooks_.automation ? TRUE : FALSE, nullptr));
  if (!view_) return failure("the web view could not be created");
  const GdkRGBA view_background = rgba_of(declaration_.background_rgb);
  webkit_web_view_set_background_color(view_, &view_background);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_drag_dest_unset(GTK_WIDGET(view_));

  g_signal_connect(view_, "scroll-event", G_CALLBACK(&GtkMainWindow::on_scroll), this);
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&GtkMainWindow::on_zoom_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkMainWindow::on_create), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkMainWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkMainWindow::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkMainWindow::on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkMainWindow::on_web_process_terminated), this);
  g_signal_connect(view_, "close", G_CALLBACK(&GtkMainWindow::on_view_close), this);
#ifdef ZELVO_TESTING
  if (bench_marks_bridge_delay_ms) install_bench_page_marks(content_manager_.get(), *bench_marks_bridge_delay_ms);
#endif

  webkit_web_view_load_uri(view_, declaration_.start_page);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return success();
}

void GtkMainWindow::set_unloading(WebViewUnloading changed) {
  unloading = changed;
  if (unload_timer_) unload_timer_->set_delays(changed);
}

void GtkMainWindow::unload_web_view() {
  if (!view_ || destroyed_) return;
  schedule_web_view_start(0);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  // The window drops its reference and the view ends, its web process with it.
  gtk_widget_destroy(GTK_WIDGET(view_));
  view_ = nullptr;
  content_manager_.reset();
  // The context holds the network process. A WebDriver session belongs to the context, so a
  // driven view keeps it and the session sees the next view.
  if (!hooks_.automation) context_.reset();
  // Calls of the page that is gone settle with it.
  unanswered_ = std::make_shared<UnansweredReplies>();
  unloaded_ = true;
  // Once the view's own teardown has settled: the allocator's free memory back to the system, and
  // the libraries' read-only pages (the web engine's, the graphics driver's), which would now count
  // for this process alone, out of its resident set; they stay in the page cache.
  if (memory_release_) g_source_remove(memory_release_);
  memory_release_ = g_timeout_add(
      kStartUpSettledMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<GtkMainWindow*>(data);
        self->memory_release_ = 0;
        if (self->unloaded_ && !self->view_) {
          malloc_trim(0);
          posix::drop_clean_file_pages();
        }
        return G_SOURCE_REMOVE;
      },
      this);
  if (hooks_.on_web_view_presence) hooks_.on_web_view_presence(false);
}

void GtkMainWindow::restore_web_view() {
  if (!unloaded_ || view_ || destroyed_ || view_start_) return;
  // As at the first start: the window is drawn in the page's background first, then the view is made.
  g_signal_connect(window_, "map-event", G_CALLBACK(&GtkMainWindow::on_first_map), this);
  schedule_web_view_start(g_timeout_add(kWebViewStartFallbackMs, &GtkMainWindow::on_web_view_start_due, this));
}

void GtkMainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  auto response = self->hooks_.serve(webkit_uri_scheme_request_get_uri(request));
  if (!response) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The body is handed over as it is, not copied: the bytes own it and free it with themselves.
  auto* body = new std::string(std::move(response->body));
  const gsize length = body->size();
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), length, +[](gpointer owned) { delete static_cast<std::string*>(owned); }, body));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> owned_answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  WebKitURISchemeResponse* answer = owned_answer.get();
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response->status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer);
}

gboolean GtkMainWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                          gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  const GCharPtr json(jsc_value_to_json(value, 0));
  // The signal does not name the sending frame: the view's document stands for it, and the per-run
  // key keeps other frames out.
  const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  auto answer = std::make_unique<WebKitBridgeReply>(reply, jsc_value_get_context(value), self->unanswered_);
  if (self->hooks_.on_bridge_message)
    self->hooks_.on_bridge_message(json ? std::string_view(json.get()) : std::string_view("null"), uri ? uri : "",
                                   std::move(answer));
  return TRUE;  // the reply is answered later, or parked
}

GtkWidget* GtkMainWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // window.open never gets a second web view: the host decides where the URL goes.
  auto* self = static_cast<GtkMainWindow*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && self->hooks_.on_new_window) self->hooks_.on_new_window(uri);
  return nullptr;
}

gboolean GtkMainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return self->decide_navigation(decision);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  webkit_policy_decision_ignore(decision);
  if (uri && self->hooks_.on_new_window) self->hooks_.on_new_window(uri);
  return TRUE;
}

// Every document navigation of the view, the start page's included, stays on the app origin; the host
// decides the rest (an outward link goes to the desktop). WebKitGTK 4.1 does not say which frame a
// navigation is for, so a frame's navigation is held to the same rule.
gboolean GtkMainWindow::decide_navigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && std::strcmp(uri, declaration_.start_page) == 0) return FALSE;  // WebKit's default: load it
  if (uri && hooks_.on_main_frame_navigation && hooks_.on_main_frame_navigation(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkMainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  return self->close_handler && self->close_handler() ? TRUE : FALSE;
}

void GtkMainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  self->destroyed_ = true;
  self->unload_timer_.reset();
  self->hidden_footprint_.reset();
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->on_destroyed) self->on_destroyed();
}

gboolean GtkMainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkMainWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkMainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  // No zooming by keyboard.
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_underscore:
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean GtkMainWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  // Ctrl + wheel does not zoom; plain scrolling goes to the page.
  return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
}

void GtkMainWindow::on_zoom_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->view_ && webkit_web_view_get_zoom_level(self->view_) != 1.0)
    webkit_web_view_set_zoom_level(self->view_, 1.0);
}

void GtkMainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (event != WEBKIT_LOAD_FINISHED || self->first_load_done_) return;
  self->first_load_done_ = true;
  release_start_up_memory_later();
}

gboolean GtkMainWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (!self->first_load_done_ && self->on_start_failure && error &&
      !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    self->on_start_failure(std::string("the page could not be loaded from ") + (uri ? uri : "?") + ": " +
                           error->message);
  return FALSE;
}

void GtkMainWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "was terminated";
  if (!self->first_load_done_) {
    if (self->on_start_failure) self->on_start_failure(std::string("the web view's web process ") + why);
    return;
  }
  // Later on, bring the page back rather than leave a blank window.
  std::fprintf(stderr, "%s: the web process %s; reloading the page\n", self->app_.program, why);
  webkit_web_view_load_uri(view, self->declaration_.start_page);
}

void GtkMainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  unsigned major = 0, minor = 0, patch = 0;
  std::sscanf(self->app_.version, "%u.%u.%u", &major, &minor, &patch);
  const WebKitApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), self->app_.name);
  webkit_application_info_set_version(info.get(), major, minor, patch);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkMainWindow::on_automation_create_web_view), data);
}

WebKitWebView* GtkMainWindow::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkMainWindow*>(data)->view_;
}

void GtkMainWindow::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->on_automation_close) self->on_automation_close();
}

void GtkMainWindow::unminimize() {
  if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}
void GtkMainWindow::show() {
  if (window_) gtk_widget_show(window_);
}
void GtkMainWindow::present() {
  if (window_) gtk_window_present(GTK_WINDOW(window_));
}
void GtkMainWindow::hide() {
  if (window_) gtk_widget_hide(window_);
}
void GtkMainWindow::minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}
void GtkMainWindow::toggle_maximize() {
  if (!window_) return;
  if (is_maximized())
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

std::string GtkMainWindow::title() const {
  const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return t ? t : "";
}
Size GtkMainWindow::inner_size() const {
  Size s;
  if (window_) gtk_window_get_size(GTK_WINDOW(window_), &s.width, &s.height);
  return s;
}
Size GtkMainWindow::outer_size() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {frame.width, frame.height};
}
Position GtkMainWindow::inner_position() const {
  Position p;
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (gdk) gdk_window_get_origin(gdk, &p.x, &p.y);
  return p;
}
Position GtkMainWindow::outer_position() const {
  Position p;
  if (window_) gtk_window_get_position(GTK_WINDOW(window_), &p.x, &p.y);
  return p;
}
double GtkMainWindow::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }
bool GtkMainWindow::is_maximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }
bool GtkMainWindow::is_minimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
bool GtkMainWindow::is_fullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
bool GtkMainWindow::is_focused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
bool GtkMainWindow::is_visible() const { return window_ && gtk_widget_get_visible(window_); }
bool GtkMainWindow::is_decorated() const { return window_ && gtk_window_get_decorated(GTK_WINDOW(window_)); }
bool GtkMainWindow::is_resizable() const { return window_ && gtk_window_get_resizable(GTK_WINDOW(window_)); }
std::string GtkMainWindow::theme() const {
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  const GCharPtr owned_theme_name(theme_name);
  const bool dark = prefer_dark || (theme_name && std::strstr(theme_name, "dark"));
  return dark ? "dark" : "light";
}

}  // namespace zelvo::shell::gtk
