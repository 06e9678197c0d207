#include "shell/gtk/gtk_main_window.h"

#include <gdk/gdkkeysyms.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "hosting/app_identity.h"
#include "shell/gtk/gtk_icon.h"

namespace zelvo::shell::gtk {
namespace {

constexpr char kBridgeHandlerName[] = "zelvo";

// Answers a bridge call through WebKit's reply object. An unanswered reply is kept alive
// for the life of the process so the page's promise stays pending instead of failing.
class WebKitBridgeReply : public BridgeReply {
 public:
  WebKitBridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~WebKitBridgeReply() override {
    if (!answered_) {
      static std::vector<WebKitScriptMessageReply*> never_answered;
      never_answered.push_back(reply_);
    } else {
      webkit_script_message_reply_unref(reply_);
    }
    g_object_unref(context_);
  }
  void resolve_json(const std::string& json) override {
    if (answered_) return;
    answered_ = true;
    JSCValue* value = jsc_value_new_from_json(context_, json.c_str());
    if (!value) value = jsc_value_new_null(context_);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void reject(const std::string& text) override {
    if (answered_) return;
    answered_ = true;
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

}  // namespace

GtkMainWindow::GtkMainWindow(const hosting::WindowDeclaration& declaration, WebViewHooks hooks)
    : declaration_(declaration), hooks_(std::move(hooks)) {}

GtkMainWindow::~GtkMainWindow() {
  if (window_ && !destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (content_manager_) g_object_unref(content_manager_);
  if (context_) g_object_unref(context_);
}

std::optional<std::string> GtkMainWindow::create() {
  // Persistent website data: local storage lives under the profile folder across restarts.
  const std::string data_dir = hooks_.profile_folder;
  const std::string cache_dir = hooks_.profile_folder + "/cache";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  if (!context_) return "the web view could not be started (no web context)";

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, hosting::kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, hosting::kAppScheme);
  webkit_web_context_register_uri_scheme(context_, hosting::kAppScheme, &GtkMainWindow::on_scheme_request, this,
                                         nullptr);

  if (!hooks_.trusted_dev_cert_pem.empty()) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(hooks_.trusted_dev_cert_pem.c_str(), -1, &error);
    if (certificate) {
      webkit_web_context_allow_tls_certificate_for_host(context_, certificate, "127.0.0.1");
      g_object_unref(certificate);
    } else {
      std::fprintf(stderr, "zelvo-vpn: the demo certificate is unusable: %s\n", error ? error->message : "?");
      g_clear_error(&error);
    }
  }

  if (hooks_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkMainWindow::on_automation_started), this);
  }

  content_manager_ = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(hooks_.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kBridgeHandlerName,
                                                                             nullptr))
    return "the web view's script message handler could not be registered";
  g_signal_connect(content_manager_, "script-message-with-reply-received::zelvo",
                   G_CALLBACK(&GtkMainWindow::on_bridge_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The page opens VPN client links with window.open after awaiting the bridge, without a fresh gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Where GPU compositing is unavailable (virtual machines, remote and virtual displays) the
  // accelerated renderer stops delivering animation frames and the page's views never appear.
  // The page is light enough to draw in software everywhere.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_manager_, "settings", settings, "is-controlled-by-automation",
                                       hooks_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (!view_) return "the web view could not be created";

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
  if (GdkPixbuf* icon = icon_pixbuf_from_rgba(hooks_.window_icon_rgba_32)) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Files dropped on the window must neither reach the page nor navigate the view.
  gtk_drag_dest_unset(GTK_WIDGET(view_));
  gtk_drag_dest_unset(window_);

  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkMainWindow::on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkMainWindow::on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkMainWindow::on_window_state), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkMainWindow::on_key_press), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(&GtkMainWindow::on_scroll), this);
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&GtkMainWindow::on_zoom_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkMainWindow::on_create), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkMainWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkMainWindow::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkMainWindow::on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkMainWindow::on_web_process_terminated), this);
  g_signal_connect(view_, "close", G_CALLBACK(&GtkMainWindow::on_view_close), this);

  webkit_web_view_load_uri(view_, declaration_.start_page);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  if (declaration_.visible) gtk_widget_show_all(window_);
  return std::nullopt;
}

void GtkMainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  auto [response, failure] = self->hooks_.serve(webkit_uri_scheme_request_get_uri(request));
  if (!response) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, failure.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize length = response->body.size();
  GBytes* bytes = g_bytes_new(response->body.data(), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response->status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

gboolean GtkMainWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                          gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  char* json = jsc_value_to_json(value, 0);
  const std::string message = json ? json : "null";
  g_free(json);
  const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  auto answer = std::make_unique<WebKitBridgeReply>(reply, jsc_value_get_context(value));
  if (self->hooks_.on_bridge_message) self->hooks_.on_bridge_message(message, uri ? uri : "", std::move(answer));
  return TRUE;  // the reply is answered (or kept) by the host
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
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  auto* self = static_cast<GtkMainWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  webkit_policy_decision_ignore(decision);
  if (uri && self->hooks_.on_new_window) self->hooks_.on_new_window(uri);
  return TRUE;
}

gboolean GtkMainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  return self->close_handler && self->close_handler() ? TRUE : FALSE;
}

void GtkMainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  self->destroyed_ = true;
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
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_minus: case GDK_KEY_0:
    case GDK_KEY_KP_Add: case GDK_KEY_KP_Subtract: case GDK_KEY_KP_0: case GDK_KEY_underscore:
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
  if (self->view_ && webkit_web_view_get_zoom_level(self->view_) != 1.0) webkit_web_view_set_zoom_level(self->view_, 1.0);
}

void GtkMainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkMainWindow*>(data)->first_load_done_ = true;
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
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED            ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "was terminated";
  if (!self->first_load_done_) {
    if (self->on_start_failure) self->on_start_failure(std::string("the web view's web process ") + why);
    return;
  }
  // Later on, bring the page back rather than leave a blank window.
  std::fprintf(stderr, "zelvo-vpn: the web process %s; reloading the page\n", why);
  webkit_web_view_load_uri(view, self->declaration_.start_page);
}

void GtkMainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, hosting::kProductName);
  webkit_application_info_set_version(info, 5, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkMainWindow::on_automation_create_web_view), data);
}

WebKitWebView* GtkMainWindow::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkMainWindow*>(data)->view_;
}

void GtkMainWindow::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->on_automation_close) self->on_automation_close();
}

void GtkMainWindow::unminimize() { if (window_) gtk_window_deiconify(GTK_WINDOW(window_)); }
void GtkMainWindow::show() { if (window_) gtk_widget_show(window_); }
void GtkMainWindow::present() { if (window_) gtk_window_present(GTK_WINDOW(window_)); }
void GtkMainWindow::hide() { if (window_) gtk_widget_hide(window_); }
void GtkMainWindow::toggle_maximize() {
  if (!window_) return;
  if (is_maximized()) gtk_window_unmaximize(GTK_WINDOW(window_));
  else gtk_window_maximize(GTK_WINDOW(window_));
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
  const bool dark = prefer_dark || (theme_name && std::strstr(theme_name, "dark"));
  g_free(theme_name);
  return dark ? "dark" : "light";
}

}  // namespace zelvo::shell::gtk
