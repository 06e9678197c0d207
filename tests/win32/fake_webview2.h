// Stand-ins for the WebView2 objects the view talks to, for the Wine tests: no runtime exists
// there. Each records what the view asked of it; events are raised by the test through the
// handlers the view registered.
//
// The SDK's interfaces have hundreds of methods, of which the view calls a few. A stand-in is
// therefore not a C++ class deriving from them: it carries a virtual table of its own in which
// every slot answers E_NOTIMPL, and fills the slots it plays by naming the SDK method
// (`play(&ICoreWebView2::Navigate, ...)`). The slot number comes from the method's member
// pointer (MinGW's g++ keeps the Itanium form: 1 + the byte offset in the table) and the
// function's type must match the SDK declaration, so the compiler checks both against the header.
// One table serves a whole ICoreWebView2 .. ICoreWebView2_19 chain, as a real object's does.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_sdk.h"

namespace zelvo::win32 {
// The interfaces only the stand-ins answer for.
#define ZELVO_TEST_INTERFACE(name)           \
  template <>                                \
  inline const IID& interface_id<::name>() { \
    return IID_##name;                       \
  }
ZELVO_TEST_INTERFACE(ICoreWebView2WebResourceResponse)
ZELVO_TEST_INTERFACE(ICoreWebView2WebResourceRequest)
ZELVO_TEST_INTERFACE(ICoreWebView2NavigationStartingEventArgs)
ZELVO_TEST_INTERFACE(ICoreWebView2NavigationCompletedEventArgs)
ZELVO_TEST_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs)
ZELVO_TEST_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs)
ZELVO_TEST_INTERFACE(ICoreWebView2ProcessFailedEventArgs)
ZELVO_TEST_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs)
#undef ZELVO_TEST_INTERFACE
}  // namespace zelvo::win32

namespace zelvo::testing {

using zelvo::win32::ComPtr;
using zelvo::win32::interface_id;

// The virtual-table index of an interface method (IUnknown's three slots included).
template <class Member>
std::size_t slot_of(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(void*));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof member);
  return static_cast<std::size_t>((words[0] - 1) / sizeof(void*));
}

// What every stand-in shares: the hand-made table, reference counting, the interfaces answered.
// `Self` is the stand-in's class, `Primary` the interface com() hands out.
template <class Self, class Primary>
class FakeCom {
 public:
  FakeCom(const FakeCom&) = delete;
  FakeCom& operator=(const FakeCom&) = delete;
  virtual ~FakeCom() = default;

  // The stand-in as the view sees it.
  Primary* com() { return reinterpret_cast<Primary*>(&face_); }
  template <class Interface>
  Interface* as() {
    return reinterpret_cast<Interface*>(&face_);
  }

  // For ComPtr<Self>.
  ULONG AddRef() { return ++references_; }
  ULONG Release() {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* answered : answers) known = known || IsEqualIID(iid, *answered);
    if (!known) return E_NOINTERFACE;
    *object = &face_;
    AddRef();
    return S_OK;
  }

  // The interfaces QueryInterface answers besides IUnknown (a test may take some away to play
  // an older runtime).
  std::vector<const IID*> answers;

 protected:
  FakeCom() {
    table_.fill(reinterpret_cast<void*>(&not_implemented));
    face_.table = table_.data();
    face_.self = static_cast<Self*>(this);
    table_[0] = reinterpret_cast<void*>(&query_interface);
    table_[1] = reinterpret_cast<void*>(&add_ref);
    table_[2] = reinterpret_cast<void*>(&release);
    answers.push_back(&interface_id<Primary>());
  }

  // The stand-in behind an interface pointer that one of its slots received.
  static Self& of(void* com) { return *static_cast<Self*>(static_cast<Face*>(com)->self); }

  // Plays one SDK method with `body`, which receives the interface pointer first.
  template <class Interface, class Result, class... Args>
  void play(Result (STDMETHODCALLTYPE Interface::*method)(Args...),
            std::type_identity_t<Result(STDMETHODCALLTYPE*)(Interface*, Args...)> body) {
    const std::size_t slot = slot_of(method);
    if (slot >= table_.size()) std::abort();
    table_[slot] = reinterpret_cast<void*>(body);
  }

 private:
  struct Face {
    void* const* table;  // where a COM object keeps its virtual table pointer
    void* self;
  };
  // Any slot not played: x64 has one calling convention and the caller cleans up, so one
  // function can stand for every signature.
  static HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }
  static HRESULT STDMETHODCALLTYPE query_interface(void* com, REFIID iid, void** object) {
    return of(com).QueryInterface(iid, object);
  }
  static ULONG STDMETHODCALLTYPE add_ref(void* com) { return of(com).AddRef(); }
  static ULONG STDMETHODCALLTYPE release(void* com) { return of(com).Release(); }

  std::array<void*, 320> table_{};
  Face face_{};
  ULONG references_ = 1;
};

// A new object with one reference, owned by the returned pointer.
template <class Fake, class... Args>
ComPtr<Fake> make_fake(Args&&... args) {
  return ComPtr<Fake>::adopt(new Fake(std::forward<Args>(args)...));
}

// A string handed out the way WebView2 does: CoTaskMemAlloc'd, the caller frees it.
inline HRESULT give_text(const std::wstring& text, LPWSTR* out) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// Keeps a handler the view registers.
template <class Handler>
ComPtr<Handler> keep(Handler* handler) {
  return ComPtr<Handler>::share(handler);
}

class FakeSettings final : public FakeCom<FakeSettings, ICoreWebView2Settings> {
 public:
  std::map<std::string, BOOL> set;  // setting name -> the value the view put

  explicit FakeSettings(bool later_settings = true) {
    if (later_settings) {
      answers.push_back(&interface_id<ICoreWebView2Settings3>());
      answers.push_back(&interface_id<ICoreWebView2Settings5>());
    }
#define ZELVO_SETTING(Interface, name)                                       \
  play(&Interface::put_##name, [](Interface* self, BOOL value) -> HRESULT {  \
    of(self).set[#name] = value;                                             \
    return S_OK;                                                             \
  });                                                                        \
  play(&Interface::get_##name, [](Interface* self, BOOL* value) -> HRESULT { \
    *value = of(self).set.count(#name) ? of(self).set[#name] : FALSE;        \
    return S_OK;                                                             \
  });
    ZELVO_SETTING(ICoreWebView2Settings, IsScriptEnabled)
    ZELVO_SETTING(ICoreWebView2Settings, IsWebMessageEnabled)
    ZELVO_SETTING(ICoreWebView2Settings, AreDefaultScriptDialogsEnabled)
    ZELVO_SETTING(ICoreWebView2Settings, IsStatusBarEnabled)
    ZELVO_SETTING(ICoreWebView2Settings, AreDevToolsEnabled)
    ZELVO_SETTING(ICoreWebView2Settings, AreDefaultContextMenusEnabled)
    ZELVO_SETTING(ICoreWebView2Settings, AreHostObjectsAllowed)
    ZELVO_SETTING(ICoreWebView2Settings, IsZoomControlEnabled)
    ZELVO_SETTING(ICoreWebView2Settings3, AreBrowserAcceleratorKeysEnabled)
    ZELVO_SETTING(ICoreWebView2Settings5, IsPinchZoomEnabled)
#undef ZELVO_SETTING
  }
};

// A web view that keeps the handlers the view registers and records its calls.
class FakeWebView final : public FakeCom<FakeWebView, ICoreWebView2> {
 public:
  ComPtr<FakeSettings> settings;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting, frame_navigation_starting;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  std::vector<std::wstring> filters, scripts, navigations, posted;
  std::vector<COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL> memory_levels;  // in the order put
  int reloads = 0;

  // `later_runtime`: answers for ICoreWebView2_14 .. _19 and the later settings too.
  explicit FakeWebView(bool later_runtime = true) : settings(make_fake<FakeSettings>(later_runtime)) {
    if (later_runtime) {
      answers.push_back(&interface_id<ICoreWebView2_14>());
      answers.push_back(&interface_id<ICoreWebView2_19>());
    }
    play(&ICoreWebView2::get_Settings, [](ICoreWebView2* self, ICoreWebView2Settings** out) -> HRESULT {
      auto& settings = of(self).settings;
      settings->AddRef();
      *out = settings->com();
      return S_OK;
    });
    play(&ICoreWebView2::Navigate, [](ICoreWebView2* self, LPCWSTR uri) -> HRESULT {
      of(self).navigations.push_back(uri);
      return S_OK;
    });
    play(&ICoreWebView2::add_NavigationStarting,
         [](ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* handler,
            EventRegistrationToken*) -> HRESULT {
           of(self).navigation_starting = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::add_FrameNavigationStarting,
         [](ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* handler,
            EventRegistrationToken*) -> HRESULT {
           of(self).frame_navigation_starting = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::add_NavigationCompleted,
         [](ICoreWebView2* self, ICoreWebView2NavigationCompletedEventHandler* handler,
            EventRegistrationToken*) -> HRESULT {
           of(self).navigation_completed = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::add_WebMessageReceived,
         [](ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
            EventRegistrationToken*) -> HRESULT {
           of(self).web_message_received = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::add_NewWindowRequested,
         [](ICoreWebView2* self, ICoreWebView2NewWindowRequestedEventHandler* handler,
            EventRegistrationToken*) -> HRESULT {
           of(self).new_window_requested = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::add_ProcessFailed,
         [](ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken*) -> HRESULT {
           of(self).process_failed = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::add_WebResourceRequested,
         [](ICoreWebView2* self, ICoreWebView2WebResourceRequestedEventHandler* handler,
            EventRegistrationToken*) -> HRESULT {
           of(self).web_resource_requested = keep(handler);
           return S_OK;
         });
    play(&ICoreWebView2::AddWebResourceRequestedFilter,
         [](ICoreWebView2* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) -> HRESULT {
           of(self).filters.push_back(uri);
           return S_OK;
         });
    // Added at once, as far as the view can tell.
    play(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated,
         [](ICoreWebView2* self, LPCWSTR script,
            ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
           of(self).scripts.push_back(script);
           handler->Invoke(S_OK, L"script-1");
           return S_OK;
         });
    play(&ICoreWebView2::PostWebMessageAsJson, [](ICoreWebView2* self, LPCWSTR json) -> HRESULT {
      of(self).posted.push_back(json);
      return S_OK;
    });
    play(&ICoreWebView2::Reload, [](ICoreWebView2* self) -> HRESULT {
      ++of(self).reloads;
      return S_OK;
    });
    play(&ICoreWebView2_19::put_MemoryUsageTargetLevel,
         [](ICoreWebView2_19* self, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) -> HRESULT {
           of(self).memory_levels.push_back(level);
           return S_OK;
         });
  }
};

class FakeController final : public FakeCom<FakeController, ICoreWebView2Controller> {
 public:
  ComPtr<FakeWebView> web_view;  // none: get_CoreWebView2 fails
  int* closes = nullptr;
  std::optional<RECT> bounds;
  std::optional<BOOL> visible;
  std::optional<COREWEBVIEW2_COLOR> background;
  std::optional<BOOL> external_drop;
  int focus_moves = 0;
  int position_notices = 0;

  explicit FakeController(bool later_runtime = true) {
    if (later_runtime) {
      answers.push_back(&interface_id<ICoreWebView2Controller2>());
      answers.push_back(&interface_id<ICoreWebView2Controller4>());
    }
    play(&ICoreWebView2Controller::put_IsVisible, [](ICoreWebView2Controller* self, BOOL value) -> HRESULT {
      of(self).visible = value;
      return S_OK;
    });
    play(&ICoreWebView2Controller::put_Bounds, [](ICoreWebView2Controller* self, RECT value) -> HRESULT {
      of(self).bounds = value;
      return S_OK;
    });
    play(&ICoreWebView2Controller::MoveFocus,
         [](ICoreWebView2Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
           if (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) ++of(self).focus_moves;
           return S_OK;
         });
    play(&ICoreWebView2Controller::NotifyParentWindowPositionChanged, [](ICoreWebView2Controller* self) -> HRESULT {
      ++of(self).position_notices;
      return S_OK;
    });
    play(&ICoreWebView2Controller::Close, [](ICoreWebView2Controller* self) -> HRESULT {
      if (of(self).closes) ++*of(self).closes;
      return S_OK;
    });
    play(&ICoreWebView2Controller::get_CoreWebView2, [](ICoreWebView2Controller* self, ICoreWebView2** out) -> HRESULT {
      *out = nullptr;
      auto& web_view = of(self).web_view;
      if (!web_view) return E_NOINTERFACE;
      web_view->AddRef();
      *out = web_view->com();
      return S_OK;
    });
    play(&ICoreWebView2Controller4::put_AllowExternalDrop, [](ICoreWebView2Controller4* self, BOOL value) -> HRESULT {
      of(self).external_drop = value;
      return S_OK;
    });
    play(&ICoreWebView2Controller2::put_DefaultBackgroundColor,
         [](ICoreWebView2Controller2* self, COREWEBVIEW2_COLOR colour) -> HRESULT {
           of(self).background = colour;
           return S_OK;
         });
  }
};

// What the fake environment does when asked for a control.
struct ControllerPlan {
  HRESULT returned = S_OK;              // CreateCoreWebView2Controller's own answer
  std::optional<HRESULT> completion{};  // completion called at once with this, unless empty
  ComPtr<FakeController> controller{};  // what that completion hands over
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>* kept = nullptr;  // kept for later
};

// The response the view made for a served request.
struct MadeResponse {
  int status = 0;
  std::wstring reason, headers;
  std::string body;
};

class FakeResponse final : public FakeCom<FakeResponse, ICoreWebView2WebResourceResponse> {};

class FakeEnvironment final : public FakeCom<FakeEnvironment, ICoreWebView2Environment> {
 public:
  std::vector<MadeResponse> responses;
  int controllers_made = 0;
  // The browser-exit watch (ICoreWebView2Environment5, answered unless `later_runtime` is false).
  ComPtr<ICoreWebView2BrowserProcessExitedEventHandler> browser_exited;
  int exit_watches_removed = 0;

  explicit FakeEnvironment(ControllerPlan plan, bool later_runtime = true) : plan_(std::move(plan)) {
    if (later_runtime) answers.push_back(&interface_id<ICoreWebView2Environment5>());
    play(&ICoreWebView2Environment5::add_BrowserProcessExited,
         [](ICoreWebView2Environment5* self, ICoreWebView2BrowserProcessExitedEventHandler* handler,
            EventRegistrationToken* token) -> HRESULT {
           of(self).browser_exited = keep(handler);
           token->value = 5;
           return S_OK;
         });
    play(&ICoreWebView2Environment5::remove_BrowserProcessExited,
         [](ICoreWebView2Environment5* self, EventRegistrationToken token) -> HRESULT {
           if (token.value == 5) ++of(self).exit_watches_removed;
           return S_OK;
         });
    play(&ICoreWebView2Environment::CreateCoreWebView2Controller,
         [](ICoreWebView2Environment* self, HWND,
            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
           auto& me = of(self);
           ++me.controllers_made;
           if (me.plan_.kept) *me.plan_.kept = keep(handler);
           if (me.plan_.completion)
             handler->Invoke(*me.plan_.completion, me.plan_.controller ? me.plan_.controller->com() : nullptr);
           return me.plan_.returned;
         });
    play(&ICoreWebView2Environment::CreateWebResourceResponse,
         [](ICoreWebView2Environment* self, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
            ICoreWebView2WebResourceResponse** out) -> HRESULT {
           MadeResponse made{status, reason ? reason : L"", headers ? headers : L"", {}};
           char buffer[4096];
           ULONG read = 0;
           while (content && SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
             made.body.append(buffer, read);
           of(self).responses.push_back(std::move(made));
           *out = (new FakeResponse)->com();
           return S_OK;
         });
  }

  // The environment's browser process ended, as the runtime tells it.
  void end_browser_process() {
    if (browser_exited) browser_exited->Invoke(com(), nullptr);
  }

 private:
  ControllerPlan plan_;
};

// Event arguments, one class per event.
class FakeNavigationStartingArgs final
    : public FakeCom<FakeNavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
 public:
  using Args = ICoreWebView2NavigationStartingEventArgs;
  explicit FakeNavigationStartingArgs(std::wstring uri) : uri(std::move(uri)) {
    play(&Args::get_Uri, [](Args* self, LPWSTR* out) -> HRESULT { return give_text(of(self).uri, out); });
    play(&Args::get_Cancel, [](Args* self, BOOL* out) -> HRESULT {
      *out = of(self).cancel;
      return S_OK;
    });
    play(&Args::put_Cancel, [](Args* self, BOOL value) -> HRESULT {
      of(self).cancel = value;
      return S_OK;
    });
  }
  std::wstring uri;
  BOOL cancel = FALSE;
};

class FakeNavigationCompletedArgs final
    : public FakeCom<FakeNavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  using Args = ICoreWebView2NavigationCompletedEventArgs;
  FakeNavigationCompletedArgs(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status) : success(success), status(status) {
    play(&Args::get_IsSuccess, [](Args* self, BOOL* out) -> HRESULT {
      *out = of(self).success;
      return S_OK;
    });
    play(&Args::get_WebErrorStatus, [](Args* self, COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
      *out = of(self).status;
      return S_OK;
    });
  }
  BOOL success;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
};

class FakeWebMessageArgs final : public FakeCom<FakeWebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  using Args = ICoreWebView2WebMessageReceivedEventArgs;
  FakeWebMessageArgs(std::wstring source, std::wstring json) : source(std::move(source)), json(std::move(json)) {
    play(&Args::get_Source, [](Args* self, LPWSTR* out) -> HRESULT { return give_text(of(self).source, out); });
    play(&Args::get_WebMessageAsJson, [](Args* self, LPWSTR* out) -> HRESULT { return give_text(of(self).json, out); });
    play(&Args::TryGetWebMessageAsString, [](Args*, LPWSTR*) -> HRESULT { return E_INVALIDARG; });
  }
  std::wstring source, json;
};

class FakeNewWindowArgs final : public FakeCom<FakeNewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  using Args = ICoreWebView2NewWindowRequestedEventArgs;
  explicit FakeNewWindowArgs(std::wstring uri) : uri(std::move(uri)) {
    play(&Args::get_Uri, [](Args* self, LPWSTR* out) -> HRESULT { return give_text(of(self).uri, out); });
    play(&Args::put_Handled, [](Args* self, BOOL value) -> HRESULT {
      of(self).handled = value;
      return S_OK;
    });
  }
  std::wstring uri;
  BOOL handled = FALSE;
};

class FakeProcessFailedArgs final : public FakeCom<FakeProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs> {
 public:
  using Args = ICoreWebView2ProcessFailedEventArgs;
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind(kind) {
    play(&Args::get_ProcessFailedKind, [](Args* self, COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
      *out = of(self).kind;
      return S_OK;
    });
  }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

class FakeRequest final : public FakeCom<FakeRequest, ICoreWebView2WebResourceRequest> {
 public:
  using Request = ICoreWebView2WebResourceRequest;
  explicit FakeRequest(std::wstring uri) : uri(std::move(uri)) {
    play(&Request::get_Uri, [](Request* self, LPWSTR* out) -> HRESULT { return give_text(of(self).uri, out); });
    play(&Request::get_Method, [](Request*, LPWSTR* out) -> HRESULT { return give_text(L"GET", out); });
  }
  std::wstring uri;
};

class FakeResourceArgs final : public FakeCom<FakeResourceArgs, ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  using Args = ICoreWebView2WebResourceRequestedEventArgs;
  explicit FakeResourceArgs(std::wstring uri) : request(make_fake<FakeRequest>(std::move(uri))) {
    play(&Args::get_Request, [](Args* self, ICoreWebView2WebResourceRequest** out) -> HRESULT {
      auto& request = of(self).request;
      request->AddRef();
      *out = request->com();
      return S_OK;
    });
    play(&Args::put_Response, [](Args* self, ICoreWebView2WebResourceResponse* value) -> HRESULT {
      of(self).response = keep(value);
      return S_OK;
    });
  }
  ComPtr<FakeRequest> request;
  ComPtr<ICoreWebView2WebResourceResponse> response;
};

}  // namespace zelvo::testing
