// Microsoft's WebView2 SDK header (NuGet package Microsoft.Web.WebView2, pinned and verified by
// scripts/fetch-webview2-sdk.sh), as the backend includes it, and the interface ids the backend
// asks for by type.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <WebView2.h>

#include "shell/win32/com_ptr.h"

namespace zelvo::win32 {

// The loader's two exports the backend calls, resolved with GetProcAddress.
using CreateEnvironmentWithOptionsFunction = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
using GetBrowserVersionFunction = decltype(&::GetAvailableCoreWebView2BrowserVersionString);
// Must name the same function as the alias above. load_pinned_webview2_loader casts the untyped
// GetProcAddress result to that alias, so the compiler cannot notice a mismatch.
inline constexpr char create_environment_export_name[] = "CreateCoreWebView2EnvironmentWithOptions";
// Reported as missing only when the other export was found; if both are absent, the error names
// the other one.
inline constexpr char browser_version_export_name[] = "GetAvailableCoreWebView2BrowserVersionString";

// Ties an SDK interface type to its id by pasting the name: ICoreWebView2_14 gives
// interface_id<::ICoreWebView2_14>() returning IID_ICoreWebView2_14. The leading :: picks the
// SDK's global type from inside this namespace. The specialisation is inline because a full one
// defined in a header would otherwise be a duplicate definition in each source file that includes
// it.
#define ZELVO_WEBVIEW2_INTERFACE(name)       \
  template <>                                \
  inline const IID& interface_id<::name>() { \
    return IID_##name;                       \
  }
// Numbered interfaces such as ICoreWebView2_19 or ICoreWebView2Settings5 come with later runtimes;
// the view queries for them and goes on without the feature when the query comes back empty.
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2_14)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2_19)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Controller)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Controller2)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Controller4)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Environment)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Environment5)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2EnvironmentOptions)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Settings)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Settings3)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2Settings5)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2NavigationCompletedEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2ProcessFailedEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2ServerCertificateErrorDetectedEventHandler)
ZELVO_WEBVIEW2_INTERFACE(ICoreWebView2BrowserProcessExitedEventHandler)
#undef ZELVO_WEBVIEW2_INTERFACE

}  // namespace zelvo::win32
