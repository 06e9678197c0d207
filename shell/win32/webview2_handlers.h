// COM callback objects for WebView2 events and completions, each wrapping a C++ callable.
//
// WebView2 keeps a reference to a handler for as long as the registration (or the pending
// call) lives, so a handler is reference counted and deletes itself at the last Release.
// Invoke runs on the web view's thread; an exception from the callable never crosses the
// COM boundary: it is turned into E_FAIL.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "shell/win32/com_object.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_sdk.h"

namespace zelvo::win32::wv2 {

using zelvo::win32::interface_id;

template <class Interface, class Signature>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT(Args...)> final : public ComObject<Interface> {
 public:
  // Returns a new handler owned by the caller (one reference).
  // The callable returns HRESULT, or nothing (then S_OK is answered).
  template <class Callable>
  static ComPtr<Interface> make(Callable&& callable) {
    return ComPtr<Interface>::adopt(new Handler(std::forward<Callable>(callable)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  template <class Callable>
  explicit Handler(Callable&& callable) {
    if constexpr (std::is_same_v<std::invoke_result_t<Callable&, Args...>, void>) {
      function_ = [inner = std::forward<Callable>(callable)](Args... args) mutable -> HRESULT {
        inner(args...);
        return S_OK;
      };
    } else {
      function_ = std::forward<Callable>(callable);
    }
  }
  ~Handler() override = default;

  std::function<HRESULT(Args...)> function_;
};

// One alias per callback interface; the signature must match the interface's Invoke
// (the override in Handler enforces it at compile time).
using EnvironmentCreatedHandler =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT(HRESULT, ICoreWebView2Environment*)>;
using ControllerCreatedHandler =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT(HRESULT, ICoreWebView2Controller*)>;
using ScriptAddedHandler =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT(HRESULT, LPCWSTR)>;
using NavigationStartingHandler = Handler<ICoreWebView2NavigationStartingEventHandler,
                                          HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>;
using NavigationCompletedHandler = Handler<ICoreWebView2NavigationCompletedEventHandler,
                                           HRESULT(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>;
using WebMessageReceivedHandler = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                          HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>;
using NewWindowRequestedHandler = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                          HRESULT(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*)>;
using ProcessFailedHandler =
    Handler<ICoreWebView2ProcessFailedEventHandler, HRESULT(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>;
using WebResourceRequestedHandler = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                            HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>;
using ServerCertificateErrorHandler =
    Handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
            HRESULT(ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs*)>;
using BrowserProcessExitedHandler =
    Handler<ICoreWebView2BrowserProcessExitedEventHandler,
            HRESULT(ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*)>;

}  // namespace zelvo::win32::wv2
