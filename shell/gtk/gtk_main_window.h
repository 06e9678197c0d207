// The main window on GTK 3: a GtkWindow holding a WebKitWebView with the persistent profile,
// the app's scheme, the injected bridge script and the host's new-window handling.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/desktop_shell.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_hidden_footprint.h"
#include "shell/gtk/gtk_hidden_unload_timer.h"
#include "shell/gtk/gtk_ptr.h"

namespace zelvo::shell::gtk {

class GtkMainWindow : public Window {
 public:
  GtkMainWindow(const AppInfo& app, const WindowDeclaration& declaration, WebViewHooks hooks);
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

  // Builds the window and shows it when declared visible; the web view follows as soon as the window
  // is on screen and starts loading the start page. Its failures then arrive through on_start_failure.
  Result<void> create();
  // The window exists and has not been closed for good (its web view may still be on its way).
  bool alive() const { return window_ && !destroyed_; }

  // Close requests: return true to veto. Without a handler the window closes.
  std::function<bool()> close_handler;
  // The window was destroyed (closed for good).
  std::function<void()> on_destroyed;
  // The web view could not start or show the page before it first loaded.
  std::function<void(const std::string& reason)> on_start_failure;
  // WebDriver ended its session by closing the view.
  std::function<void()> on_automation_close;
  // When the web view leaves memory while the window is hidden; set before create().
  WebViewUnloading unloading;
  // Changes it later (the user's setting); a window hidden now counts from now.
  void set_unloading(WebViewUnloading changed);
  // The proxy of the web view's own requests ("" the system's); set before create(), or later: it
  // holds from the next request on.
  std::string network_proxy;
  void set_network_proxy(std::string proxy_url);
  // Test builds under the side-by-side benchmark: print its time marks (shell/gtk/gtk_bench_marks.h).
  std::optional<int> bench_marks_bridge_delay_ms;

  void unminimize() override;
  void show() override;
  void present() override;
  void hide() override;
  void minimize() override;
  void toggle_maximize() override;
  std::string title() const override;
  Size inner_size() const override;
  Size outer_size() const override;
  Position inner_position() const override;
  Position outer_position() const override;
  double scale_factor() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  bool is_visible() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  std::string theme() const override;

  // Replies to calls the host dropped unanswered, kept so their promises stay pending. Bounded: past
  // the limit the oldest is released.
  class UnansweredReplies {
   public:
    static constexpr std::size_t kLimit = 64;
    void park(WebKitScriptMessageReplyPtr reply);

   private:
    std::deque<WebKitScriptMessageReplyPtr> parked_;
  };

 private:
  static constexpr guint kWebViewStartFallbackMs = 500;
  Result<void> start_web_view();
  Result<void> make_web_context();
  void apply_network_proxy();
  // Destroys the view with its web process (and, outside automation, the context with its network
  // process); the window stays, drawn in the page's background colour.
  void unload_web_view();
  // On show after an unload: the view comes back once the window is on screen.
  void restore_web_view();
  void schedule_web_view_start(guint source);
  static gboolean on_first_map(GtkWidget* window, GdkEvent*, gpointer self);
  static gboolean on_web_view_start_due(gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  gboolean decide_navigation(WebKitPolicyDecision* decision);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static void on_zoom_changed(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  AppInfo app_;
  WindowDeclaration declaration_;
  std::string app_scheme_;  // the scheme part of the declaration's app origin
  WebViewHooks hooks_;
  GtkWidget* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by window_
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  std::unique_ptr<HiddenFootprint> hidden_footprint_;  // follows window_ while it lives
  std::unique_ptr<HiddenUnloadTimer> unload_timer_;    // likewise, when unloading is on
  std::shared_ptr<UnansweredReplies> unanswered_ = std::make_shared<UnansweredReplies>();
  GdkWindowState state_ = GdkWindowState(0);
  bool first_load_done_ = false;
  bool destroyed_ = false;
  bool unloaded_ = false;     // the view was let go while hidden and has not come back yet
  guint view_start_ = 0;      // the pending start of the web view, if any
  guint memory_release_ = 0;  // the pending release of memory after an unload, if any
};

}  // namespace zelvo::shell::gtk
