// Stand-ins for the WebView2 objects the view talks to, for the Wine tests: no runtime exists
// there. Each records what the view asked of it; events are raised by the test through the
// handlers the view registered.
#pragma once

#include <windows.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_api.h"

namespace zelvo::testing {

namespace wv2 = zelvo::win32::wv2;
using zelvo::win32::ComPtr;

#define ZELVO_NOT_IMPLEMENTED(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }

// Reference counting shared by the stand-ins.
template <class Interface>
class FakeUnknown : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  virtual ~FakeUnknown() = default;
  ULONG references = 1;
};

// A new object with one reference, owned by the returned pointer.
template <class Fake, class... Args>
ComPtr<Fake> make_fake(Args&&... args) {
  return ComPtr<Fake>::adopt(new Fake{std::forward<Args>(args)...});
}

// A string handed out the way WebView2 does: CoTaskMemAlloc'd, the caller frees it.
inline HRESULT give_text(const std::wstring& text, LPWSTR* out) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class FakeSettings final : public FakeUnknown<wv2::ICoreWebView2Settings> {
 public:
  std::map<std::string, BOOL> set;  // setting name -> the value the view put
#define ZELVO_SETTING(name)                                    \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
    *value = set.count(#name) ? set[#name] : FALSE;            \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
    set[#name] = value;                                        \
    return S_OK;                                               \
  }
  ZELVO_SETTING(IsScriptEnabled)
  ZELVO_SETTING(IsWebMessageEnabled)
  ZELVO_SETTING(AreDefaultScriptDialogsEnabled)
  ZELVO_SETTING(IsStatusBarEnabled)
  ZELVO_SETTING(AreDevToolsEnabled)
  ZELVO_SETTING(AreDefaultContextMenusEnabled)
  ZELVO_SETTING(AreHostObjectsAllowed)
  ZELVO_SETTING(IsZoomControlEnabled)
#undef ZELVO_SETTING
};

// A web view that keeps the handlers the view registers and records its calls.
class FakeWebView final : public FakeUnknown<wv2::ICoreWebView2> {
 public:
  ComPtr<FakeSettings> settings = make_fake<FakeSettings>();
  ComPtr<wv2::ICoreWebView2NavigationStartingEventHandler> navigation_starting, frame_navigation_starting;
  ComPtr<wv2::ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<wv2::ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  ComPtr<wv2::ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  ComPtr<wv2::ICoreWebView2ProcessFailedEventHandler> process_failed;
  ComPtr<wv2::ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  std::vector<std::wstring> filters, scripts, navigations, posted;
  int reloads = 0;

  HRESULT STDMETHODCALLTYPE get_Settings(wv2::ICoreWebView2Settings** out) override {
    settings->AddRef();
    *out = settings.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigations.push_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(wv2::ICoreWebView2NavigationStartingEventHandler* handler,
                                                   wv2::EventToken*) override {
    navigation_starting = ComPtr<wv2::ICoreWebView2NavigationStartingEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(wv2::ICoreWebView2NavigationStartingEventHandler* handler,
                                                        wv2::EventToken*) override {
    frame_navigation_starting = ComPtr<wv2::ICoreWebView2NavigationStartingEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    wv2::EventToken*) override {
    navigation_completed = ComPtr<wv2::ICoreWebView2NavigationCompletedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(wv2::ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   wv2::EventToken*) override {
    web_message_received = ComPtr<wv2::ICoreWebView2WebMessageReceivedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(wv2::ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   wv2::EventToken*) override {
    new_window_requested = ComPtr<wv2::ICoreWebView2NewWindowRequestedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(wv2::ICoreWebView2ProcessFailedEventHandler* handler,
                                              wv2::EventToken*) override {
    process_failed = ComPtr<wv2::ICoreWebView2ProcessFailedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(wv2::ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     wv2::EventToken*) override {
    web_resource_requested = ComPtr<wv2::ICoreWebView2WebResourceRequestedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, wv2::WebResourceContext) override {
    filters.push_back(uri);
    return S_OK;
  }
  // Added at once, as far as the view can tell.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    scripts.push_back(script);
    handler->Invoke(S_OK, L"script-1");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    posted.push_back(json);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++reloads;
    return S_OK;
  }
  ZELVO_NOT_IMPLEMENTED(get_Source, LPWSTR*)
  ZELVO_NOT_IMPLEMENTED(NavigateToString, LPCWSTR)
  ZELVO_NOT_IMPLEMENTED(remove_NavigationStarting, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_ContentLoading, wv2::ICoreWebView2ContentLoadingEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_ContentLoading, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_SourceChanged, wv2::ICoreWebView2SourceChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_SourceChanged, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_HistoryChanged, wv2::ICoreWebView2HistoryChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_HistoryChanged, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(remove_NavigationCompleted, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(remove_FrameNavigationStarting, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_FrameNavigationCompleted, wv2::ICoreWebView2NavigationCompletedEventHandler*,
                        wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_FrameNavigationCompleted, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_ScriptDialogOpening, wv2::ICoreWebView2ScriptDialogOpeningEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_ScriptDialogOpening, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_PermissionRequested, wv2::ICoreWebView2PermissionRequestedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_PermissionRequested, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(remove_ProcessFailed, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  ZELVO_NOT_IMPLEMENTED(ExecuteScript, LPCWSTR, wv2::ICoreWebView2ExecuteScriptCompletedHandler*)
  ZELVO_NOT_IMPLEMENTED(CapturePreview, wv2::CapturePreviewImageFormat, IStream*,
                        wv2::ICoreWebView2CapturePreviewCompletedHandler*)
  ZELVO_NOT_IMPLEMENTED(PostWebMessageAsString, LPCWSTR)
  ZELVO_NOT_IMPLEMENTED(remove_WebMessageReceived, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                        wv2::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  ZELVO_NOT_IMPLEMENTED(get_BrowserProcessId, UINT32*)
  ZELVO_NOT_IMPLEMENTED(get_CanGoBack, BOOL*)
  ZELVO_NOT_IMPLEMENTED(get_CanGoForward, BOOL*)
  ZELVO_NOT_IMPLEMENTED(GoBack)
  ZELVO_NOT_IMPLEMENTED(GoForward)
  ZELVO_NOT_IMPLEMENTED(GetDevToolsProtocolEventReceiver, LPCWSTR, wv2::ICoreWebView2DevToolsProtocolEventReceiver**)
  ZELVO_NOT_IMPLEMENTED(Stop)
  ZELVO_NOT_IMPLEMENTED(remove_NewWindowRequested, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_DocumentTitleChanged, wv2::ICoreWebView2DocumentTitleChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_DocumentTitleChanged, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(get_DocumentTitle, LPWSTR*)
  ZELVO_NOT_IMPLEMENTED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  ZELVO_NOT_IMPLEMENTED(RemoveHostObjectFromScript, LPCWSTR)
  ZELVO_NOT_IMPLEMENTED(OpenDevToolsWindow)
  ZELVO_NOT_IMPLEMENTED(add_ContainsFullScreenElementChanged,
                        wv2::ICoreWebView2ContainsFullScreenElementChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_ContainsFullScreenElementChanged, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(get_ContainsFullScreenElement, BOOL*)
  ZELVO_NOT_IMPLEMENTED(remove_WebResourceRequested, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(RemoveWebResourceRequestedFilter, LPCWSTR, wv2::WebResourceContext)
  ZELVO_NOT_IMPLEMENTED(add_WindowCloseRequested, wv2::ICoreWebView2WindowCloseRequestedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_WindowCloseRequested, wv2::EventToken)
};

class FakeController final : public FakeUnknown<wv2::ICoreWebView2Controller> {
 public:
  ComPtr<wv2::ICoreWebView2> web_view;  // none: get_CoreWebView2 fails
  int* closes = nullptr;
  std::optional<RECT> bounds;
  std::optional<BOOL> visible;
  int focus_moves = 0;

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visible = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(wv2::MoveFocusReason) override {
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closes) ++*closes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv2::ICoreWebView2** out) override {
    *out = nullptr;
    if (!web_view) return E_NOINTERFACE;
    web_view->AddRef();
    *out = web_view.get();
    return S_OK;
  }
  ZELVO_NOT_IMPLEMENTED(get_IsVisible, BOOL*)
  ZELVO_NOT_IMPLEMENTED(get_Bounds, RECT*)
  ZELVO_NOT_IMPLEMENTED(get_ZoomFactor, double*)
  ZELVO_NOT_IMPLEMENTED(put_ZoomFactor, double)
  ZELVO_NOT_IMPLEMENTED(add_ZoomFactorChanged, wv2::ICoreWebView2ZoomFactorChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_ZoomFactorChanged, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(SetBoundsAndZoomFactor, RECT, double)
  ZELVO_NOT_IMPLEMENTED(add_MoveFocusRequested, wv2::ICoreWebView2MoveFocusRequestedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_MoveFocusRequested, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_GotFocus, wv2::ICoreWebView2FocusChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_GotFocus, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_LostFocus, wv2::ICoreWebView2FocusChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_LostFocus, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(add_AcceleratorKeyPressed, wv2::ICoreWebView2AcceleratorKeyPressedEventHandler*,
                        wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_AcceleratorKeyPressed, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(get_ParentWindow, HWND*)
  ZELVO_NOT_IMPLEMENTED(put_ParentWindow, HWND)
  ZELVO_NOT_IMPLEMENTED(NotifyParentWindowPositionChanged)
};

// What the fake environment does when asked for a control.
struct ControllerPlan {
  HRESULT returned = S_OK;              // CreateCoreWebView2Controller's own answer
  std::optional<HRESULT> completion{};  // completion called at once with this, unless empty
  ComPtr<FakeController> controller{};  // what that completion hands over
  ComPtr<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>* kept = nullptr;  // kept for later
};

// The response the view made for a served request.
struct MadeResponse {
  int status = 0;
  std::wstring reason, headers;
  std::string body;
};

class FakeResponse final : public FakeUnknown<wv2::ICoreWebView2WebResourceResponse> {};

class FakeEnvironment final : public FakeUnknown<wv2::ICoreWebView2Environment> {
 public:
  explicit FakeEnvironment(ControllerPlan plan) : plan_(std::move(plan)) {}
  std::vector<MadeResponse> responses;

  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (plan_.kept)
      *plan_.kept = ComPtr<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    if (plan_.completion) handler->Invoke(*plan_.completion, plan_.controller.get());
    return plan_.returned;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      wv2::ICoreWebView2WebResourceResponse** out) override {
    MadeResponse made{status, reason ? reason : L"", headers ? headers : L"", {}};
    char buffer[4096];
    ULONG read = 0;
    while (content && SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
      made.body.append(buffer, read);
    responses.push_back(std::move(made));
    *out = new FakeResponse;
    return S_OK;
  }

 private:
  ControllerPlan plan_;
};

// Event arguments, one class per event.
class FakeNavigationStartingArgs final : public FakeUnknown<wv2::ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationStartingArgs(std::wstring uri) : uri(std::move(uri)) {}
  std::wstring uri;
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  ZELVO_NOT_IMPLEMENTED(get_IsUserInitiated, BOOL*)
  ZELVO_NOT_IMPLEMENTED(get_IsRedirected, BOOL*)
  ZELVO_NOT_IMPLEMENTED(get_RequestHeaders, wv2::ICoreWebView2HttpRequestHeaders**)
};

class FakeNavigationCompletedArgs final : public FakeUnknown<wv2::ICoreWebView2NavigationCompletedEventArgs> {
 public:
  FakeNavigationCompletedArgs(BOOL success, wv2::WebErrorStatus status) : success(success), status(status) {}
  BOOL success;
  wv2::WebErrorStatus status;
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
    *out = success;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(wv2::WebErrorStatus* out) override {
    *out = status;
    return S_OK;
  }
};

class FakeWebMessageArgs final : public FakeUnknown<wv2::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeWebMessageArgs(std::wstring source, std::wstring json) : source(std::move(source)), json(std::move(json)) {}
  std::wstring source, json;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give_text(source, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override { return give_text(json, out); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override { return E_INVALIDARG; }
};

class FakeNewWindowArgs final : public FakeUnknown<wv2::ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit FakeNewWindowArgs(std::wstring uri) : uri(std::move(uri)) {}
  std::wstring uri;
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  ZELVO_NOT_IMPLEMENTED(put_NewWindow, wv2::ICoreWebView2*)
  ZELVO_NOT_IMPLEMENTED(get_NewWindow, wv2::ICoreWebView2**)
};

class FakeProcessFailedArgs final : public FakeUnknown<wv2::ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailedArgs(wv2::ProcessFailedKind kind) : kind(kind) {}
  wv2::ProcessFailedKind kind;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(wv2::ProcessFailedKind* out) override {
    *out = kind;
    return S_OK;
  }
};

class FakeRequest final : public FakeUnknown<wv2::ICoreWebView2WebResourceRequest> {
 public:
  explicit FakeRequest(std::wstring uri) : uri(std::move(uri)) {}
  std::wstring uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return give_text(L"GET", out); }
  ZELVO_NOT_IMPLEMENTED(put_Uri, LPCWSTR)
};

class FakeResourceArgs final : public FakeUnknown<wv2::ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(std::wstring uri) : request(make_fake<FakeRequest>(std::move(uri))) {}
  ComPtr<FakeRequest> request;
  ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
  HRESULT STDMETHODCALLTYPE get_Request(wv2::ICoreWebView2WebResourceRequest** out) override {
    request->AddRef();
    *out = request.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(wv2::ICoreWebView2WebResourceResponse* value) override {
    response = ComPtr<wv2::ICoreWebView2WebResourceResponse>::share(value);
    return S_OK;
  }
  ZELVO_NOT_IMPLEMENTED(get_Response, wv2::ICoreWebView2WebResourceResponse**)
};

#undef ZELVO_NOT_IMPLEMENTED

}  // namespace zelvo::testing
