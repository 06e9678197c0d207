#include "shell/win32/webview2_view.h"

#include <shlwapi.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_app_origin.h"
#include "shell/win32/webview2_dev_certificate.h"
#include "shell/win32/webview2_environment_options.h"
#include "shell/win32/webview2_handlers.h"
#include "shell/win32/webview2_resource_response.h"
#include "shell/win32/webview2_sdk.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

// "0x80070002 (The system cannot find the file specified.)", or the number alone.
std::string hresult_text(HRESULT result) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  const std::string text = system_message(static_cast<DWORD>(result));
  return text.empty() ? std::string(number) : std::string(number) + " (" + text + ")";
}

std::string text_of(const CoTaskString& text) { return to_utf8(text.view()); }

// Tasks run later from this thread's message loop, through thread timers (no window needed; they
// also fire inside modal loops). UI thread only.
std::map<UINT_PTR, std::function<void()>>& timer_tasks() {
  thread_local std::map<UINT_PTR, std::function<void()>> tasks;
  return tasks;
}

void CALLBACK run_timer_task(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto& tasks = timer_tasks();
  const auto found = tasks.find(id);
  if (found == tasks.end()) return;
  std::function<void()> task = std::move(found->second);
  tasks.erase(found);
  task();
}

void run_later(UINT milliseconds, std::function<void()> task) {
  const UINT_PTR id = SetTimer(nullptr, 0, milliseconds, &run_timer_task);
  if (id == 0) {
    task();  // no timer left: now rather than never
    return;
  }
  timer_tasks()[id] = std::move(task);
}

void run_from_loop(std::function<void()> task) { run_later(USER_TIMER_MINIMUM, std::move(task)); }

const char* process_failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return "the WebView2 browser process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return "the WebView2 render process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return "the WebView2 render process stopped responding";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
      return "a WebView2 frame's render process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED:
      return "a WebView2 utility process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED:
      return "the WebView2 sandbox helper process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED:
      return "the WebView2 GPU process ended";
    default:
      return "a WebView2 process ended";
  }
}

// How often in a row a lost browser process is replaced (or a view coming back after an unload is
// made again) before the view gives up.
constexpr int max_recreations_in_a_row = 3;

// How long an unloading view waits for its browser process to end before it releases the
// environment all the same. Making a new one for the same profile folder while the old browser
// process is still shutting down can fail with "resource in use".
constexpr UINT browser_exit_wait_ms = 10000;

// The view's life, one phase at a time. Transitions (any other event leaves the phase as it is):
//   Starting   -> Loading      start() returned (a failure inside it is reported from the loop)
//   Starting, Loading -> Failed   a step before the first load failed: reported once
//   Loading    -> Loaded       the start page loaded: the first load is reported
//   Loaded     -> Recreating   the browser process was lost: environment, control and page again
//   Recreating, Restoring -> Loaded   the page loaded again (Restoring: presence true)
//   Recreating, Restoring -> Failed   the page could not be made again a few times in a row
//   Loaded, Recreating, Restoring -> Unloading   unload(): control closed; the environment is held
//                              until its browser process has ended (at most browser_exit_wait_ms)
//   Unloading  -> Unloaded     the browser process ended: environment released
//   Unloading  <-> ShownWhileUnloading   the window was shown (hidden again) before that
//   ShownWhileUnloading -> Restoring   the browser process ended: the view is made again
//   Unloaded   -> Restoring    the window was shown: environment, control and page made again
//   any        -> Closed       the view was destroyed; nothing runs afterwards
// Failed and Closed are final. Each making of environment and control is a round; a completion of
// a round that was let go (unload, close, another round) finds the round changed and drops what it
// brought (a control is closed).
enum class Phase {
  Starting,
  Loading,
  Loaded,
  Recreating,
  Unloading,
  ShownWhileUnloading,
  Unloaded,
  Restoring,
  Failed,
  Closed
};

}  // namespace

struct WebView2View::State : std::enable_shared_from_this<WebView2View::State> {
  HWND parent = nullptr;
  std::string app_origin;
  std::string start_page;
  shell::WebViewHooks hooks;
  std::function<void(Result<void>)> on_first_load;
  DWORD ui_thread = GetCurrentThreadId();
  WebView2Loader loader;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};

  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
  std::optional<EventRegistrationToken> browser_exit_watch;  // on `environment` while unloading
  std::optional<RECT> bounds;                                // asked for before the controller existed
  bool visible = true;                                       // the window's, as last told

  Phase phase = Phase::Starting;
  unsigned round = 0;  // the current making of environment and control
  // Counts top-level documents; an answer for a call from an earlier document is dropped, so it
  // cannot settle a call of the new one that happens to carry the same id.
  unsigned document = 0;
  int recreations_in_a_row = 0;  // back to 0 once a page made again has loaded

  // Environment, control and page on their way: the view's own navigation to the start page is
  // loaded without asking the host.
  bool making() const {
    return phase == Phase::Starting || phase == Phase::Loading || phase == Phase::Recreating ||
           phase == Phase::Restoring;
  }

  // The first load's outcome: Loaded or Failed from now; on_first_load hears it at once, or from the
  // loop when this runs inside start().
  void settle_first_load(Result<void> outcome) {
    const bool inside_start = phase == Phase::Starting;
    phase = outcome ? Phase::Loaded : Phase::Failed;
    if (!inside_start) return deliver(std::move(outcome));
    run_from_loop([weak = weak_from_this(), outcome = std::move(outcome)]() mutable {
      if (const auto state = weak.lock(); state && state->phase != Phase::Closed) state->deliver(std::move(outcome));
    });
  }

  void deliver(Result<void> outcome) {
    // Kept (not moved out) for a later loss that cannot be repaired.
    std::function<void(Result<void>)> callback = on_first_load;
    if (callback) callback(std::move(outcome));  // may destroy the view: nothing follows
  }

  // The view is lost for good after the first load: the same callback hears the failure.
  void report_lost(std::string reason) {
    phase = Phase::Failed;
    std::function<void(Result<void>)> callback = std::move(on_first_load);
    on_first_load = nullptr;
    if (callback) callback(failure(std::move(reason)));
  }

  // A step of making the view failed: before the first load that is the start's failure; when the
  // view is made again, another attempt.
  void step_failed(std::string reason) {
    if (phase == Phase::Starting || phase == Phase::Loading) {
      settle_first_load(failure(std::move(reason)));
    } else if (phase == Phase::Recreating || phase == Phase::Restoring) {
      make_again(reason.c_str());
    }
  }

  // Gives the step's failure to step_failed; true when the step succeeded.
  bool check(HRESULT result, const char* step) {
    if (SUCCEEDED(result)) return true;
    step_failed(std::string(step) + ": " + hresult_text(result));
    return false;
  }

  void close() {
    if (phase == Phase::Closed) return;
    phase = Phase::Closed;
    ++round;
    on_first_load = nullptr;
    drop_web_view();
    release_environment();
  }

  // Closes the control; the environment stays.
  void drop_web_view() {
    if (controller) controller->Close();
    web_view.reset();
    controller.reset();
  }

  void release_environment() {
    if (browser_exit_watch && environment) {
      if (const auto watched = environment.query<ICoreWebView2Environment5>())
        watched->remove_BrowserProcessExited(*browser_exit_watch);
    }
    browser_exit_watch.reset();
    environment.reset();
  }

  void create_environment();
  void make_again(const char* cause);
  bool unload();
  bool watch_browser_exit();
  void browser_ended();
  void restore();
  void page_loaded_again();
};

namespace {

using State = WebView2View::State;

// Sends one bridge answer back to the page that asked, if that page is still the one shown.
class WebView2BridgeReply final : public shell::BridgeReply {
 public:
  WebView2BridgeReply(std::weak_ptr<State> state, unsigned document, DWORD ui_thread)
      : state_(std::move(state)), document_(document), ui_thread_(ui_thread) {}

  void send(std::string answer_json) override {
    if (std::exchange(sent_, true)) return;
    if (GetCurrentThreadId() != ui_thread_) {
      std::fprintf(stderr, "zelvo-vpn: a bridge answer sent off the UI thread was dropped\n");
      return;
    }
    const auto state = state_.lock();
    if (!state || state->phase == Phase::Closed || !state->web_view || state->document != document_) return;
    state->web_view->PostWebMessageAsJson(to_wide(answer_json).c_str());
  }

 private:
  std::weak_ptr<State> state_;
  unsigned document_;
  DWORD ui_thread_;
  bool sent_ = false;
};

// An event body that runs only while the view has a web view; the state stays alive until it
// returns, even when a hook it calls destroys the view.
template <class Body>
auto while_open(std::weak_ptr<State> weak, Body body) {
  return [weak = std::move(weak), body = std::move(body)](auto... args) -> HRESULT {
    const auto state = weak.lock();
    if (!state || state->phase == Phase::Closed || !state->web_view) return S_OK;
    body(*state, args...);
    return S_OK;
  };
}

// A completion body that runs only while its round is the view's current one.
template <class Body>
auto in_round(std::weak_ptr<State> weak, unsigned round, Body body) {
  return [weak = std::move(weak), round, body = std::move(body)](auto... args) -> HRESULT {
    const auto state = weak.lock();
    if (!state || state->round != round || !state->making()) return S_OK;
    body(*state, args...);
    return S_OK;
  };
}

void on_navigation_starting(State& state, ICoreWebView2NavigationStartingEventArgs* args) {
  CoTaskString uri;
  args->get_Uri(uri.put());
  const std::string url = text_of(uri);
  bool load;
  if (state.making() && url_is_on_origin(url, state.app_origin)) {
    load = true;  // the view's own load of the start page: no page of its yet that could navigate
  } else if (state.hooks.on_main_frame_navigation) {
    load = state.hooks.on_main_frame_navigation(url);
  } else {
    load = url_is_on_origin(url, state.app_origin);
  }
  if (load) {
    ++state.document;
  } else {
    args->put_Cancel(TRUE);
  }
}

void on_frame_navigation_starting(State& state, ICoreWebView2NavigationStartingEventArgs* args) {
  // Frames inside the page may show the app's own documents only.
  CoTaskString uri;
  args->get_Uri(uri.put());
  if (!url_is_on_origin(text_of(uri), state.app_origin)) args->put_Cancel(TRUE);
}

void on_navigation_completed(State& state, ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  args->get_IsSuccess(&success);
  switch (state.phase) {
    case Phase::Starting:
    case Phase::Loading: {
      if (success) return state.settle_first_load(zelvo::success());
      COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      args->get_WebErrorStatus(&status);
      return state.settle_first_load(failure("the page could not be loaded from " + state.start_page +
                                             " (web error status " + std::to_string(static_cast<int>(status)) + ")"));
    }
    case Phase::Recreating:
    case Phase::Restoring:
      if (success) return state.page_loaded_again();
      return state.make_again("the page could not be loaded again");
    default:
      return;  // later loads of a loaded page report nothing
  }
}

void on_web_message(State& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoTaskString source;
  args->get_Source(source.put());
  const std::string source_url = text_of(source);
  if (!url_is_on_origin(source_url, state.app_origin)) {
    std::fprintf(stderr, "zelvo-vpn: dropped a bridge message from a document outside the app origin\n");
    return;
  }
  CoTaskString json;
  if (FAILED(args->get_WebMessageAsJson(json.put())) || !state.hooks.on_bridge_message) return;
  state.hooks.on_bridge_message(
      text_of(json), source_url,
      std::make_unique<WebView2BridgeReply>(state.weak_from_this(), state.document, state.ui_thread));
}

void on_new_window(State& state, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // The view never opens a second window: the host decides where the URL goes.
  args->put_Handled(TRUE);
  CoTaskString uri;
  args->get_Uri(uri.put());
  if (state.hooks.on_new_window) state.hooks.on_new_window(text_of(uri));
}

void on_process_failed(State& state, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  const char* what = process_failure_text(kind);
  const bool before_first_load = state.phase == Phase::Starting || state.phase == Phase::Loading;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The control is dead with its browser process: only a new environment brings it back.
      if (before_first_load)
        return state.settle_first_load(failure(std::string(what) + " before the page first loaded"));
      if (state.phase == Phase::Loaded) state.phase = Phase::Recreating;
      if (state.phase == Phase::Recreating || state.phase == Phase::Restoring) state.make_again(what);
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      if (before_first_load)
        return state.settle_first_load(failure(std::string(what) + " before the page first loaded"));
      if (state.phase == Phase::Failed) return;
      // Bring the page back rather than leave a blank window.
      std::fprintf(stderr, "zelvo-vpn: %s; reloading the page\n", what);
      state.web_view->Reload();
      return;
    default:
      // An unresponsive page may recover (a busy machine); GPU, utility, sandbox-helper and frame
      // processes are restarted by the runtime itself. Noted, not fatal.
      std::fprintf(stderr, "zelvo-vpn: %s\n", what);
      return;
  }
}

void on_web_resource_requested(State& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;
  CoTaskString uri;
  request->get_Uri(uri.put());
  const std::string url = text_of(uri);
  if (!url_is_on_origin(url, state.app_origin) || !state.environment) return;

  shell::SchemeResponse response;
  auto served = state.hooks.serve ? state.hooks.serve(url) : Result<shell::SchemeResponse>(failure("nothing serves"));
  if (served) {
    response = std::move(*served);
  } else {
    response.status = 404;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    response.body = served.error();
  }
  if (state.phase == Phase::Closed || !state.environment) return;
  const auto body = ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
  if (!body) return;
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  const std::wstring reason = to_wide(http_reason_phrase(response.status));
  const std::wstring headers = to_wide(web_resource_header_block(response.headers));
  if (SUCCEEDED(state.environment->CreateWebResourceResponse(body.get(), response.status, reason.c_str(),
                                                             headers.c_str(), answer.put())) &&
      answer)
    args->put_Response(answer.get());
}

void on_server_certificate_error(State& state, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  // Only the demo service's own certificate on 127.0.0.1; everything else keeps the refusal.
  CoTaskString uri, pem;
  args->get_RequestUri(uri.put());
  ComPtr<ICoreWebView2Certificate> certificate;
  if (FAILED(args->get_ServerCertificate(certificate.put())) || !certificate) return;
  if (FAILED(certificate->ToPemEncoding(pem.put()))) return;
  if (trusts_dev_certificate(text_of(uri), text_of(pem), state.hooks.trusted_dev_cert_pem))
    args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
}

void navigate_to_start_page(State& state) {
  state.check(state.web_view->Navigate(to_wide(state.start_page).c_str()), "the start page could not be opened");
}

bool apply_settings(State& state) {
  ComPtr<ICoreWebView2Settings> settings;
  if (!state.check(state.web_view->get_Settings(settings.put()), "the WebView2 settings could not be read"))
    return false;
#if defined(ZELVO_TESTING)
  constexpr BOOL test_build = TRUE;
#else
  constexpr BOOL test_build = FALSE;
#endif
  // Developer tools, their context menu and the browser's own keys (reload, find, print, zoom)
  // exist in test builds only.
  constexpr BOOL dev_tools = test_build;
  const HRESULT results[] = {
      settings->put_IsScriptEnabled(TRUE),
      settings->put_IsWebMessageEnabled(TRUE),
      settings->put_AreDefaultScriptDialogsEnabled(TRUE),
      settings->put_IsStatusBarEnabled(FALSE),
      settings->put_AreDevToolsEnabled(dev_tools),
      settings->put_AreDefaultContextMenusEnabled(dev_tools),
      settings->put_AreHostObjectsAllowed(FALSE),
      settings->put_IsZoomControlEnabled(FALSE),
  };
  for (const HRESULT result : results) {
    if (!state.check(result, "the WebView2 settings could not be applied")) return false;
  }
  // Settings of later runtimes; an older runtime keeps its defaults.
  if (const auto keys = settings.query<ICoreWebView2Settings3>()) {
    if (!state.check(keys->put_AreBrowserAcceleratorKeysEnabled(dev_tools),
                     "the browser's shortcut keys could not be turned off"))
      return false;
  } else {
    std::fprintf(stderr, "zelvo-vpn: this WebView2 runtime cannot turn off the browser's shortcut keys\n");
  }
  if (const auto pinch = settings.query<ICoreWebView2Settings5>()) {
    if (!state.check(pinch->put_IsPinchZoomEnabled(FALSE), "pinch zoom could not be turned off")) return false;
  } else {
    std::fprintf(stderr, "zelvo-vpn: this WebView2 runtime cannot turn off pinch zoom\n");
  }
  // Files dragged in from outside neither reach the page nor replace it. Runtimes before this
  // setting existed have no way to refuse them.
  if (const auto dropping = state.controller.query<ICoreWebView2Controller4>())
    return state.check(dropping->put_AllowExternalDrop(FALSE), "external drops could not be turned off");
  std::fprintf(stderr, "zelvo-vpn: this WebView2 runtime cannot refuse files dropped on the page\n");
  return true;
}

bool add_event_handlers(State& state) {
  const std::weak_ptr<State> weak = state.weak_from_this();
  ICoreWebView2* view = state.web_view.get();
  EventRegistrationToken token{};

  const auto starting = wv2::NavigationStartingHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_navigation_starting(s, args); }));
  const auto frame_starting = wv2::NavigationStartingHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_frame_navigation_starting(s, args); }));
  const auto completed = wv2::NavigationCompletedHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_navigation_completed(s, args); }));
  const auto message = wv2::WebMessageReceivedHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_web_message(s, args); }));
  const auto new_window = wv2::NewWindowRequestedHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_new_window(s, args); }));
  const auto failed = wv2::ProcessFailedHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_process_failed(s, args); }));
  const auto resource = wv2::WebResourceRequestedHandler::make(
      while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_web_resource_requested(s, args); }));

  const std::wstring filter = to_wide(state.app_origin + "/*");
  if (!state.check(view->add_NavigationStarting(starting.get(), &token), "navigations could not be watched") ||
      !state.check(view->add_FrameNavigationStarting(frame_starting.get(), &token),
                   "frame navigations could not be watched") ||
      !state.check(view->add_NavigationCompleted(completed.get(), &token), "page loads could not be watched") ||
      !state.check(view->add_WebMessageReceived(message.get(), &token), "the bridge could not be connected") ||
      !state.check(view->add_NewWindowRequested(new_window.get(), &token), "new windows could not be handled") ||
      !state.check(view->add_ProcessFailed(failed.get(), &token), "process failures could not be watched") ||
      !state.check(view->add_WebResourceRequested(resource.get(), &token), "the page could not be served") ||
      !state.check(view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                   "the page could not be served"))
    return false;

  if (!state.hooks.trusted_dev_cert_pem.empty()) {
    if (const auto later = state.web_view.query<ICoreWebView2_14>()) {
      const auto certificate = wv2::ServerCertificateErrorHandler::make(
          while_open(weak, [](State& s, ICoreWebView2*, auto* args) { on_server_certificate_error(s, args); }));
      if (!state.check(later->add_ServerCertificateErrorDetected(certificate.get(), &token),
                       "the demo certificate could not be trusted"))
        return false;
    } else {
      std::fprintf(stderr, "zelvo-vpn: this WebView2 runtime cannot trust the demo certificate\n");
    }
  }
  return true;
}

// A hidden view asks the runtime to keep its memory low; timers and requests go on (the view is
// not suspended). Runtimes without the setting are left as they are.
void apply_memory_target(State& state) {
  if (!state.web_view) return;
  if (const auto levels = state.web_view.query<ICoreWebView2_19>())
    levels->put_MemoryUsageTargetLevel(state.visible ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL
                                                     : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
}

void on_controller_created(State& state, HRESULT result, ICoreWebView2Controller* controller) {
  if (!controller && SUCCEEDED(result)) result = E_POINTER;
  if (!state.check(result, "the WebView2 control could not be created")) return;
  state.controller = ComPtr<ICoreWebView2Controller>::share(controller);
  if (!state.check(controller->get_CoreWebView2(state.web_view.put()), "the WebView2 control has no web view")) return;
  if (!state.web_view) return state.step_failed("the WebView2 control has no web view");

  RECT client{};
  if (state.bounds) {
    client = *state.bounds;
  } else {
    GetClientRect(state.parent, &client);
  }
  // Until the page paints, the control shows the page's own colour rather than white.
  if (const auto colours = state.controller.query<ICoreWebView2Controller2>())
    colours->put_DefaultBackgroundColor(state.background);
  controller->put_Bounds(client);
  controller->put_IsVisible(state.visible ? TRUE : FALSE);
  apply_memory_target(state);
  if (!apply_settings(state) || !add_event_handlers(state)) return;
  // Keys go to the page from the start, not to the empty parent window.
  controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

  // The page's first document must already have the script, so it navigates once the script is in.
  const std::wstring script = to_wide(script_for_origin_only(state.hooks.document_start_script, state.app_origin));
  const auto added = wv2::ScriptAddedHandler::make(
      in_round(state.weak_from_this(), state.round, [](State& s, HRESULT added_result, LPCWSTR) {
        if (s.web_view && s.check(added_result, "the bridge script could not be added")) navigate_to_start_page(s);
      }));
  state.check(state.web_view->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get()),
              "the bridge script could not be added");
}

void on_environment_created(State& state, HRESULT result, ICoreWebView2Environment* environment) {
  if (!environment && SUCCEEDED(result)) result = E_POINTER;
  if (!state.check(result, "the WebView2 environment could not be created")) return;
  state.environment = ComPtr<ICoreWebView2Environment>::share(environment);
  const auto created =
      wv2::ControllerCreatedHandler::make([weak = state.weak_from_this(), round = state.round](
                                              HRESULT created_result, ICoreWebView2Controller* controller) -> HRESULT {
        const auto alive = weak.lock();
        if (!alive || alive->round != round || !alive->making()) {
          // The view went away (or let this round go) while the control was being made: it must not
          // stay in the window.
          if (controller) controller->Close();
          return S_OK;
        }
        on_controller_created(*alive, created_result, controller);
        return S_OK;
      });
  state.check(environment->CreateCoreWebView2Controller(state.parent, created.get()),
              "the WebView2 control could not be created");
}

}  // namespace

void State::create_environment() {
  if (!loader.create_environment) {
    step_failed("the WebView2 environment could not be created: WebView2Loader.dll is not loaded");
    return;
  }
  ++round;
  const std::wstring profile = to_wide(hooks.profile_folder);
  const auto created = wv2::EnvironmentCreatedHandler::make(
      in_round(weak_from_this(), round, [](State& s, HRESULT result, ICoreWebView2Environment* environment) {
        on_environment_created(s, result, environment);
      }));
  // The runtime's defaults, but for the proxy of the user's choice.
  const auto options = wv2::make_environment_options(wv2::browser_arguments_for_proxy(hooks.network_proxy));
  check(loader.create_environment(nullptr, profile.empty() ? nullptr : profile.c_str(), options.get(), created.get()),
        "the WebView2 environment could not be created");
}

// Recreating or Restoring: the attempt failed (or a loaded view lost its browser process).
void State::make_again(const char* cause) {
  if (recreations_in_a_row >= max_recreations_in_a_row) {
    drop_web_view();
    release_environment();
    report_lost(std::string(cause) + "; the web view could not be brought back after " +
                std::to_string(max_recreations_in_a_row) + " attempts");
    return;
  }
  ++recreations_in_a_row;
  std::fprintf(stderr, "zelvo-vpn: %s; making the web view again (attempt %d of %d)\n", cause, recreations_in_a_row,
               max_recreations_in_a_row);
  drop_web_view();
  release_environment();
  // From the loop: the failing control's own callback is still on the stack.
  run_from_loop([weak = weak_from_this(), round = ++round] {
    if (const auto state = weak.lock(); state && state->round == round && state->making()) state->create_environment();
  });
}

bool State::unload() {
  switch (phase) {
    case Phase::Starting:
    case Phase::Loading:
      return false;  // the first load decides first; asked again later
    case Phase::Loaded:
    case Phase::Recreating:
    case Phase::Restoring:
      break;
    default:
      return true;  // gone, going, or failed for good
  }
  ++round;  // a control still being made is closed when it arrives
  drop_web_view();
  recreations_in_a_row = 0;
  phase = Phase::Unloading;
  std::fprintf(stderr, "zelvo-vpn: the web view was let go while the window is hidden\n");
  if (!watch_browser_exit()) browser_ended();
  if (hooks.on_web_view_presence) hooks.on_web_view_presence(false);
  return true;
}

// Holds the environment until its browser process has ended; false when that cannot be watched
// (an older runtime, or no environment yet).
bool State::watch_browser_exit() {
  const auto watched = environment.query<ICoreWebView2Environment5>();
  if (!watched) return false;
  const auto ended = wv2::BrowserProcessExitedHandler::make(
      [weak = weak_from_this(), round = round](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
        if (const auto state = weak.lock(); state && state->round == round) state->browser_ended();
      });
  EventRegistrationToken token{};
  if (FAILED(watched->add_BrowserProcessExited(ended.get(), &token))) return false;
  browser_exit_watch = token;
  // A browser process that never reports its end does not keep the view away for good.
  run_later(browser_exit_wait_ms, [weak = weak_from_this(), round = round] {
    if (const auto state = weak.lock(); state && state->round == round) state->browser_ended();
  });
  return true;
}

void State::browser_ended() {
  if (phase != Phase::Unloading && phase != Phase::ShownWhileUnloading) return;
  release_environment();
  if (phase == Phase::ShownWhileUnloading) return restore();
  phase = Phase::Unloaded;
}

// Shown after an unload: the whole view again; the window shows its background until the page paints.
void State::restore() {
  phase = Phase::Restoring;
  recreations_in_a_row = 0;
  std::fprintf(stderr, "zelvo-vpn: making the web view again for the shown window\n");
  create_environment();
}

void State::page_loaded_again() {
  const bool restored = phase == Phase::Restoring;
  phase = Phase::Loaded;
  recreations_in_a_row = 0;
  std::fprintf(stderr, "zelvo-vpn: the web view is back\n");
  if (restored && hooks.on_web_view_presence) hooks.on_web_view_presence(true);
}

WebView2View::WebView2View(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebView2View::~WebView2View() { state_->close(); }

std::unique_ptr<WebView2View> WebView2View::start(HWND parent, const shell::WindowDeclaration& declaration,
                                                  shell::WebViewHooks hooks, WebView2Loader loader,
                                                  std::function<void(Result<void>)> on_first_load) {
  auto state = std::make_shared<State>();
  state->parent = parent;
  state->app_origin = declaration.app_origin ? declaration.app_origin : "";
  state->start_page = declaration.start_page ? declaration.start_page : "";
  state->hooks = std::move(hooks);
  state->on_first_load = std::move(on_first_load);
  state->loader = loader;
  const std::uint32_t rgb = declaration.background_rgb;
  state->background = {255, static_cast<BYTE>((rgb >> 16) & 0xFF), static_cast<BYTE>((rgb >> 8) & 0xFF),
                       static_cast<BYTE>(rgb & 0xFF)};
  std::unique_ptr<WebView2View> view(new WebView2View(state));
  state->create_environment();
  if (state->phase == Phase::Starting) state->phase = Phase::Loading;
  return view;
}

void WebView2View::resize_to(const RECT& client) {
  state_->bounds = client;
  if (state_->controller) state_->controller->put_Bounds(client);
}

void WebView2View::set_visible(bool visible) {
  State& state = *state_;
  const bool changed = state.visible != visible;
  state.visible = visible;
  switch (state.phase) {
    case Phase::Unloaded:
      if (visible) state.restore();
      return;
    case Phase::Unloading:
      if (visible) state.phase = Phase::ShownWhileUnloading;  // made again once the old browser has ended
      return;
    case Phase::ShownWhileUnloading:
      if (!visible) state.phase = Phase::Unloading;
      return;
    default:
      break;
  }
  if (!changed && state_->controller) return;
  if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
  apply_memory_target(*state_);
}

bool WebView2View::unload() { return state_->unload(); }

void WebView2View::move_focus() {
  if (state_->controller) state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView2View::parent_moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

}  // namespace zelvo::win32
