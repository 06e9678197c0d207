// The WebView2 COM interfaces the Windows view talks to, declared by us.
//
// Source of the facts (interface IDs and the order of methods): the WebView2.idl of the
// Microsoft.Web.WebView2 SDK package 1.0.3415-prerelease, checked against an earlier 1.0
// release of the same IDL and, for the ICoreWebView2_5 .. _14 chain and the certificate
// interfaces, against declarations generated from SDK 1.0.4191 and 1.0.4314 (whose vtable
// gaps give each interface's first slot; tests/win32/webview2_layout_test.cpp checks them).
// Shipped interfaces never change: WebView2 adds members only through new interfaces such as
// ICoreWebView2Controller4, so these declarations stay valid for newer runtimes.
//
// Rules kept here:
// - Only interfaces the view uses. In each of them every method slot up to the last one we
//   call is declared, in the IDL's order, so the virtual tables line up; slots after the
//   last used one are left out, except in an interface that a later one extends (there all
//   of its slots are declared, or the extension's methods would land in the wrong slots).
// - Interfaces that only appear as parameter types of slots we never call are declared
//   incomplete (no IID, no methods).
// - Strings that WebView2 returns are allocated with CoTaskMemAlloc and belong to the caller
//   (see CoTaskString in com_ptr.h). Everything runs on the thread that created the
//   environment (a single-threaded apartment with a message loop).
#pragma once

#include <oaidl.h>
#include <objidl.h>
#include <windows.h>

#include <cstdint>

namespace zelvo::win32::wv2 {

// A registration returned by every add_* method; remove_* takes it back by value.
struct EventToken {
  // One 64-bit integer, the same layout as the SDK's EventRegistrationToken, so it can cross the
  // COM boundary by value. The number is opaque: keep it as the add_* call stored it and give it
  // to the remove_* of the same event on the same object.
  std::int64_t value;
};

// Enumerations are 32-bit in the IDL.
enum class WebResourceContext : std::int32_t {
  // These numbers cross the COM boundary, so they must not be renumbered. As a filter argument,
  // all matches every kind of resource; the other values narrow the filter to one kind.
  all = 0,
  document = 1,
  stylesheet = 2,
  image = 3,
  media = 4,
  font = 5,
  script = 6,
  xml_http_request = 7,
  fetch = 8,
  text_track = 9,
  event_source = 10,
  websocket = 11,
  manifest = 12,
  signed_exchange = 13,
  ping = 14,
  csp_violation_report = 15,
  other = 16,
};

// The fixed underlying type lets a variable of this enum hold a number that has no enumerator
// here, so a switch over it needs a default branch for kinds reported by newer runtimes.
enum class ProcessFailedKind : std::int32_t {
  browser_process_exited = 0,
  render_process_exited = 1,
  render_process_unresponsive = 2,
  // Later runtimes report further kinds (frame renderer, utility, GPU ... processes).
};

// Tells MoveFocus where focus should land in the page: next and previous are for tabbing in from
// the host window, forwards to the first element or backwards to the last one; programmatic is for
// focus set without tabbing.
enum class MoveFocusReason : std::int32_t { programmatic = 0, next = 1, previous = 2 };

enum class BoundsMode : std::int32_t { use_raw_pixels = 0, use_rasterization_scale = 1 };

enum class CapturePreviewImageFormat : std::int32_t { png = 0, jpeg = 1 };

// What to do with a server certificate that failed verification.
enum class ServerCertificateErrorAction : std::int32_t { always_allow = 0, cancel = 1, default_action = 2 };

// Used only in slots the view never calls.
enum class HostResourceAccessKind : std::int32_t;
// With its underlying type given, an enum declared without enumerators is still a complete type of
// four bytes. That is enough to pass it by value in put_DefaultDownloadDialogCornerAlignment,
// where a plain incomplete struct would not do.
enum class DefaultDownloadDialogCornerAlignment : std::int32_t;

// Navigation error codes; the view only logs the number.
using WebErrorStatus = std::int32_t;

// Four bytes in the order A, R, G, B, passed by value.
struct Color {
  // Alpha comes first, so opaque red is {255, 255, 0, 0}. A GDI COLORREF has another byte order
  // and no alpha, so it has to be taken apart into its channels, not copied in as it stands.
  BYTE a, r, g, b;
};

// Types that only appear in slots the view never calls.
struct ICoreWebView2ContentLoadingEventHandler;
// A slot needs only the pointer type of its parameter, and all of these pointers have the same
// size, so the tables are right without the definitions. To subscribe to one of these events, its
// handler first needs a full definition with IID and Invoke, since ComObject cannot derive from an
// incomplete type.
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2RasterizationScaleChangedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
// Unlike the handlers above, this is an object that WebView2 gives out, through
// get_RequestHeaders. While the type is incomplete, Release cannot be called through such a
// pointer, so that getter must not be used before the interface is defined.
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2Deferral;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2ClientCertificateRequestedEventHandler;
struct ICoreWebView2PrintSettings;
struct ICoreWebView2PrintToPdfCompletedHandler;
struct ICoreWebView2IsMutedChangedEventHandler;
struct ICoreWebView2IsDocumentPlayingAudioChangedEventHandler;
struct ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler;
struct ICoreWebView2BasicAuthenticationRequestedEventHandler;
struct ICoreWebView2ContextMenuRequestedEventHandler;
struct ICoreWebView2StatusBarTextChangedEventHandler;
struct ICoreWebView2Profile;

// Declared below; used as parameter types before their definition.
struct ICoreWebView2;
// The interfaces name each other in both directions: the environment creates a controller through
// a handler whose Invoke receives that controller, and the web view can return its environment. No
// order of definitions would do without these declarations.
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2ServerCertificateErrorDetectedEventHandler;

// ---------------------------------------------------------------------------------------------
// Environment and its creation

// Options for the environment; the view may pass its own object (browser arguments).
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // The IID sits in the type as a constant, but interface_id() in com_ptr.h is deleted by default
  // and has to be specialised to return it before ComPtr::query or ComObject accepts the
  // interface. The first two of the eight bytes in the inner braces are the fourth group of the
  // usual text form: this one reads 2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5.
  static constexpr IID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  // Ownership turns round when this interface is implemented on our side: WebView2 calls the
  // getters and frees the strings it receives. Each call must therefore return a fresh
  // CoTaskMemAlloc copy, never a pointer to a member or a literal.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  // Names the runtime version the host needs to be compatible with. An options object of our own
  // has to answer this getter as well, because WebView2 reads it while it creates the environment.
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// The factory for the rest: it arrives in the Invoke of the environment handler, then makes
// controllers and the responses for served resources. Its table ends after the second method, so a
// later method can only be added behind it in the IDL's order, with every slot between declared
// too.
struct ICoreWebView2Environment : IUnknown {
  static constexpr IID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // Asynchronous: the returned HRESULT only says whether creation was started. The controller, or
  // the reason why there is none, comes later through the handler, and that needs the message loop
  // of this thread to be running.
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // headers: raw header lines separated by "\r\n".
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
};

// The loader's export, found with GetProcAddress in WebView2Loader.dll.
using CreateEnvironmentWithOptionsFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// A narrow string because GetProcAddress takes export names as char, even in Unicode builds. The
// pointer it returns has to be cast to CreateEnvironmentWithOptionsFunction; the compiler cannot
// check that cast, so the signature and calling convention above must match the export exactly.
inline constexpr char create_environment_export_name[] = "CreateCoreWebView2EnvironmentWithOptions";

// ---------------------------------------------------------------------------------------------
// Controller: the web view's child window inside ours

struct ICoreWebView2Controller : IUnknown {
  // Counted from 0, IUnknown fills slots 0 to 2 of the virtual table and the 23 methods here fill
  // 3 to 25. ICoreWebView2Controller2 goes on at 26, so adding, dropping or swapping a line here
  // moves everything in the three interfaces derived from it.
  static constexpr IID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  // Visibility is separate from that of the parent window: minimising or hiding the host does not
  // change this flag, so the host has to set it when the web view should stop or resume rendering.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is in the client coordinates of the parent window and is passed by value. The
  // web view does not follow the parent's size by itself, so the bounds must be set again after
  // each resize.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                          EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventToken token) = 0;
  // Applies both values in one step, which avoids an intermediate layout with the new size and the
  // old zoom that two separate setter calls can produce.
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                                  EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                              EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  // To be called when the parent window, or a window above it, moves. The bounds stay the same
  // relative to the parent then, so without this call the web view would not learn of its new
  // screen position, and popups and dialogs could appear in the old place.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Ends the web view explicitly, whatever references are still held. Calls on the controller or
  // its web view fail afterwards, so anything still needed from them has to be read before.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The way from the window side to the page side. As with every interface returned through an out
  // parameter, the caller receives a reference of its own, which ComPtr::put() takes over.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// Declared only as the way to the drop setting of ICoreWebView2Controller4.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr IID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  // Slot 26, directly behind get_CoreWebView2. These two methods are declared for their places in
  // the table, 26 and 27, on which the next interface builds.
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) = 0;
  // Color goes by value as four bytes. On 32-bit Windows the called method removes its arguments
  // from the stack, so a parameter of another size would corrupt the stack, not merely give a
  // wrong colour.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

// Adds eight methods in slots 28 to 35. They are all needed as a base even if none is called,
// because the drop setting in the next interface starts at 36.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  static constexpr IID iid{0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
  virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
  // While this is TRUE, WebView2 follows the monitor's DPI itself and may replace a scale set with
  // put_RasterizationScale. A host that wants to control the scale has to turn the detection off
  // first.
  virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(BoundsMode* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(BoundsMode mode) = 0;
};

// Whether files dragged from outside may be dropped on the page (runtimes from 2022 on).
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  static constexpr IID iid{0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
  virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allowed) = 0;
  // Slot 37. An older runtime does not know this interface and answers QueryInterface with
  // E_NOINTERFACE; ComPtr::query then returns an empty pointer, which has to be checked before
  // this call.
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allowed) = 0;
};

// ---------------------------------------------------------------------------------------------
// The web view itself

struct ICoreWebView2 : IUnknown {
  // The 58 methods below fill slots 3 to 60, and the numbered interfaces go on from 61. Nothing at
  // run time checks the order: a call through a shifted table would run a different method with
  // the wrong arguments.
  static constexpr IID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  // Allocates a new string on each call; CoTaskString::put() takes it over and frees it.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  // WebView2 keeps its own reference to the handler for as long as it is registered. A ComObject
  // starts with one reference that belongs to its creator, so that one must still be released
  // after this call, for example by a ComPtr that adopted it; otherwise the handler never reaches
  // zero.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                       EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                                      EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                                       EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                            EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken token) = 0;
  // Child frames; the view keeps frames under the page's own policy instead.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                                 EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                            EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                            EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                      EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken token) = 0;
  // Affects only documents created later, not the one already loaded, and registration is itself
  // asynchronous. A script that the first page depends on must therefore be added, and its
  // completion awaited, before Navigate is called. The handler receives the id that
  // RemoveScriptToExecuteOnDocumentCreated expects.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(CapturePreviewImageFormat format, IStream* stream,
                                                   ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The text is parsed and the page receives the resulting value: {"a":1} arrives as an object
  // with a member a. Text that is not valid JSON is refused with an error code and nothing is
  // posted.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  // No parsing here: {"a":1} arrives as a string of seven characters. That makes this the call for
  // arbitrary text, which would need quoting and escaping to pass through PostWebMessageAsJson.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  // Raised only while IsWebMessageEnabled is on in the settings. A message may come from any
  // document the view has loaded, so the handler has to look at get_Source of its arguments to
  // tell who sent it.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters_json, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR event_name, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Raised when the page asks for a new window, for instance through window.open or a link with
  // target="_blank". Without a handler that marks the request as handled, WebView2 opens a popup
  // window of its own.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // The VARIANT parameter is what oaidl.h is included for.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) = 0;
  // Registering the handler alone has no effect: the event is raised only for requests that match
  // a filter set with AddWebResourceRequestedFilter. Both calls are needed before the navigation
  // whose requests are to be served.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken token) = 0;
  // uri is a wildcard pattern: "*" any run of characters, "?" exactly one.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  // The rest is declared because ICoreWebView2_2 and later continue this table.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  // These two close the base table at slots 59 and 60, right before the first method of
  // ICoreWebView2_2.
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventToken token) = 0;
};

// ---------------------------------------------------------------------------------------------
// Later additions to the web view, declared only to reach ServerCertificateErrorDetected in
// ICoreWebView2_14 (demo and test builds trust the demo service's certificate through it).
// Each interface extends the previous one; all of their slots are listed in order.

struct ICoreWebView2_2 : ICoreWebView2 {
  // Seven methods in slots 61 to 67. A later interface is reached with QueryInterface on the
  // object held as ICoreWebView2, never with a cast: an older runtime has a shorter table, and a
  // call beyond its end would jump to whatever lies there.
  static constexpr IID iid{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
  virtual HRESULT STDMETHODCALLTYPE
  add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* handler,
                                                         EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager** manager) = 0;
  // Returns the environment that made this web view, with a new reference. Code that holds only
  // the web view can get to CreateWebResourceResponse this way.
  virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
};

// Slots 68 to 72. Both mapping methods count even though the access enum has no enumerators here;
// its declared width of 32 bits is what keeps the signature right.
struct ICoreWebView2_3 : ICoreWebView2_2 {
  static constexpr IID iid{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* suspended) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                                      HostResourceAccessKind access) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;
};

// Slots 73 to 76, two add and remove pairs. A pair has to stay complete, since leaving out a
// remove_* would shift what follows just as much as leaving out an add_*.
struct ICoreWebView2_4 : ICoreWebView2_3 {
  static constexpr IID iid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                                     EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                         EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventToken token) = 0;
};

// Slots 77 and 78. This pair concerns certificates the client is asked to present; failures of a
// server's certificate are reported by ICoreWebView2_14.
struct ICoreWebView2_5 : ICoreWebView2_4 {
  static constexpr IID iid{0xbedb11b8, 0xd63c, 0x11eb, {0xb8, 0xbc, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  virtual HRESULT STDMETHODCALLTYPE
  add_ClientCertificateRequested(ICoreWebView2ClientCertificateRequestedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventToken token) = 0;
};

// A single method in slot 79. Even so the interface cannot be skipped in the chain, because every
// later slot number would then be one too low.
struct ICoreWebView2_6 : ICoreWebView2_5 {
  static constexpr IID iid{0x499aadac, 0xd92c, 0x4589, {0x8a, 0x75, 0x11, 0x1b, 0xfc, 0x16, 0x77, 0x95}};
  virtual HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() = 0;
};

// A single method in slot 80; the completed handler and the print settings remain pointers to
// incomplete types, which is enough for the declaration.
struct ICoreWebView2_7 : ICoreWebView2_6 {
  static constexpr IID iid{0x79c24d83, 0x09a3, 0x45ae, {0x94, 0x18, 0x48, 0x7f, 0x32, 0xa5, 0x87, 0x40}};
  virtual HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR path, ICoreWebView2PrintSettings* settings,
                                               ICoreWebView2PrintToPdfCompletedHandler* handler) = 0;
};

// Slots 81 to 87. get_IsDocumentPlayingAudio has no setter beside it, so the number of methods
// here is odd; adding one for symmetry would break the table.
struct ICoreWebView2_8 : ICoreWebView2_7 {
  static constexpr IID iid{0xe9632730, 0x6e1e, 0x43ab, {0xb7, 0xb8, 0x7b, 0x2c, 0x9e, 0x62, 0xe0, 0x94}};
  virtual HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler* handler,
                                                       EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* muted) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL muted) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(
      ICoreWebView2IsDocumentPlayingAudioChangedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* playing) = 0;
};

// Slots 88 to 96. The corner alignment and the margin are passed by value to their setters, so
// their sizes matter here: four bytes for the enum and eight for the POINT.
struct ICoreWebView2_9 : ICoreWebView2_8 {
  static constexpr IID iid{0x4d7b2eab, 0x9fdc, 0x468d, {0xb9, 0x98, 0xa9, 0x26, 0x0b, 0x5e, 0xd6, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
      ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* open) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_DefaultDownloadDialogCornerAlignment(DefaultDownloadDialogCornerAlignment* alignment) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  put_DefaultDownloadDialogCornerAlignment(DefaultDownloadDialogCornerAlignment alignment) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT* margin) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT margin) = 0;
};

// Slots 97 and 98.
struct ICoreWebView2_10 : ICoreWebView2_9 {
  static constexpr IID iid{0xb1690564, 0x6f5a, 0x4983, {0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb}};
  virtual HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
      ICoreWebView2BasicAuthenticationRequestedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventToken token) = 0;
};

// Slots 99 to 101. CallDevToolsProtocolMethodForSession has a name of its own beside
// CallDevToolsProtocolMethod; it must not be turned into an overload, because a compiler may group
// overloaded virtual methods and so change their order in the table.
struct ICoreWebView2_11 : ICoreWebView2_10 {
  static constexpr IID iid{0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};
  virtual HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethodForSession(LPCWSTR session, LPCWSTR method, LPCWSTR parameters_json,
                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventToken token) = 0;
};

// Slots 102 to 104.
struct ICoreWebView2_12 : ICoreWebView2_11 {
  static constexpr IID iid{0x35d69927, 0xbcfa, 0x4566, {0x93, 0x49, 0x6b, 0x3e, 0x0d, 0x15, 0x4c, 0xac}};
  virtual HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(ICoreWebView2StatusBarTextChangedEventHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* text) = 0;
};

// Slot 105, the last one before the certificate event.
struct ICoreWebView2_13 : ICoreWebView2_12 {
  static constexpr IID iid{0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
  virtual HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) = 0;
};

// Runtimes from 2022 on (SDK 1.0.1245).
struct ICoreWebView2_14 : ICoreWebView2_13 {
  // add_ServerCertificateErrorDetected lands in slot 106: 3 from IUnknown, 58 from ICoreWebView2
  // and 45 from the interfaces _2 to _13 come before it. The table ends there with no remove_*
  // declared, so a handler registered through this type stays for the life of the web view and
  // must not rely on objects that go away earlier.
  static constexpr IID iid{0x6daa4f10, 0x4a90, 0x4753, {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}};
  // Raised for every resource (navigations, fetches) whose server certificate failed checks.
  virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventToken* token) = 0;
};

// Obtained from ICoreWebView2::get_Settings. The object is shared with the web view, not a copy,
// so there is no step to write it back; changes take effect with the next navigation, which is why
// they belong before the first Navigate. Each getter directly precedes its setter, in slots 3 to
// 18.
struct ICoreWebView2Settings : IUnknown {
  static constexpr IID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* enabled) = 0;
  // Switches both directions: with FALSE the page's messages raise no event and the PostWebMessage
  // calls of the host fail.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* enabled) = 0;
  // With FALSE, alert, confirm and prompt no longer show WebView2's own dialogs; the
  // ScriptDialogOpening event is raised for them instead.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  // Concerns objects published with AddHostObjectToScript. It is independent of
  // IsWebMessageEnabled, so turning it off leaves string and JSON messages working.
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  // Governs only zooming by the user, with Ctrl and the plus or minus key or the mouse wheel.
  // put_ZoomFactor on the controller works either way.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
};

// ---------------------------------------------------------------------------------------------
// Served resources

struct ICoreWebView2WebResourceRequest : IUnknown {
  // Describes the intercepted request. Its strings follow the usual rule and are freed by the
  // caller, one allocation for each getter call.
  static constexpr IID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  // The HTTP verb, such as "GET" or "HEAD". A filter selects by address and resource kind only, so
  // a handler that serves just certain verbs has to check this itself.
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
};

// Made by ICoreWebView2Environment::CreateWebResourceResponse and handed back unchanged.
struct ICoreWebView2WebResourceResponse : IUnknown {
  // Declared with its IUnknown base but no methods of its own. That makes it a complete type, so a
  // ComPtr can hold and release it, which would not compile with a mere forward declaration.
  static constexpr IID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

// ---------------------------------------------------------------------------------------------
// Event arguments

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr IID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  // The target address of this step of the navigation, to be freed by the caller.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;
  // A server redirect raises the event again with the new address and this flag set. A decision
  // made on get_Uri must therefore be made anew each time, not remembered from the first event of
  // the navigation.
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Must be set before the handler's Invoke returns, because the event offers no deferral. A
  // decision that needs an answer from elsewhere has to cancel now and navigate again later.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr IID iid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
  // Has a meaning only when get_IsSuccess gave FALSE. A navigation cancelled through put_Cancel
  // also ends here as unsuccessful, so such a completion need not be a network error.
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr IID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // The URI of the document that posted the message.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Works for any posted value, but a string keeps its JSON quotes: a posted hi comes back as
  // "hi", four characters, while TryGetWebMessageAsString gives the two letters alone.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  // Fails with E_INVALIDARG when the page posted something other than a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  // Handed to the NewWindowRequested handler. By default nothing is marked as handled, so a
  // handler that only reads the address still lets the popup open.
  static constexpr IID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // In this interface the setters come before the getters.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* new_window) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** new_window) = 0;
  // TRUE without a window given to put_NewWindow suppresses the popup, and window.open returns
  // null to the page. This is the combination for a host that opens the address elsewhere or drops
  // it.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr IID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  // Read the kind before choosing a recovery: after browser_process_exited the controller is no
  // longer usable and has to be created again, whereas after render_process_exited the web view
  // still exists and can be reloaded.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  // Gives a new reference to the request, to be released by the handler after reading the address
  // and the verb.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // The response has to be set before Invoke returns, since no deferral is declared here. If none
  // is set, the request goes on to the network as if there were no filter.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

// Read-only view of the certificate that failed, reached through the arguments of the certificate
// event. Names and text forms are strings that the caller frees, while the two dates are plain
// numbers.
struct ICoreWebView2Certificate : IUnknown {
  static constexpr IID iid{0xc5fb2fce, 0x1cac, 0x4aee, {0x9c, 0x79, 0x5e, 0xd0, 0x36, 0x2e, 0xaa, 0xe0}};
  virtual HRESULT STDMETHODCALLTYPE get_Subject(LPWSTR* subject) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Issuer(LPWSTR* issuer) = 0;
  // Seconds since the start of 1970 in UTC, as a double: 86400.0 is midnight on 2 January 1970. It
  // is not a FILETIME and needs converting before it is compared with one.
  virtual HRESULT STDMETHODCALLTYPE get_ValidFrom(double* seconds_since_1970) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ValidTo(double* seconds_since_1970) = 0;
  // The serial number's DER bytes in Base64, not the hex digits certificate viewers show, so the
  // two forms cannot be compared as text.
  virtual HRESULT STDMETHODCALLTYPE get_DerEncodedSerialNumber(LPWSTR* serial_base64) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(LPWSTR* name) = 0;
  // The certificate as PEM text.
  virtual HRESULT STDMETHODCALLTYPE ToPemEncoding(LPWSTR* pem) = 0;
};

struct ICoreWebView2ServerCertificateErrorDetectedEventArgs : IUnknown {
  static constexpr IID iid{0x012193ed, 0x7c13, 0x48ff, {0x96, 0x9d, 0xa8, 0x4c, 0x1f, 0x43, 0x2a, 0x14}};
  // Says why verification failed, as a number from the same set that NavigationCompleted reports.
  virtual HRESULT STDMETHODCALLTYPE get_ErrorStatus(WebErrorStatus* status) = 0;
  // The address of the resource itself, which may be a script or a fetch to another host and not
  // the page on display.
  virtual HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* uri) = 0;
  // Gives a new reference to the certificate. A decision to accept should rest on this certificate
  // and on the host in the address, not on the error number, which is the same for every
  // certificate with that defect.
  virtual HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate** certificate) = 0;
  // Reads default_action until something else is put, so a handler that returns without a decision
  // leaves WebView2's normal rejection in place.
  virtual HRESULT STDMETHODCALLTYPE get_Action(ServerCertificateErrorAction* action) = 0;
  // always_allow is remembered for the host and certificate for the rest of the session.
  virtual HRESULT STDMETHODCALLTYPE put_Action(ServerCertificateErrorAction action) = 0;
};

// ---------------------------------------------------------------------------------------------
// Callbacks we implement (see webview2_handlers.h). Each has IUnknown and one Invoke.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr IID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  // The environment is null when result is a failure, so result has to be checked first. The
  // pointer is only lent for the call: to keep it, take a reference with ComPtr::share, not adopt,
  // which would later release a reference that was never ours.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr IID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  // Lent and null on failure in the same way as the environment. The host window may have been
  // destroyed while creation was under way, so the implementation has to expect a controller that
  // is no longer wanted and close it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr IID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  // The id string belongs to WebView2 and lasts only for this call; copy it if the script is to be
  // removed later. Do not free it, unlike the strings from get_* methods.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR script_id) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr IID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  // Sender and args are lent for the duration of the call. No handler interface here declares a
  // virtual destructor, as it would take up table slots that WebView2 does not expect; ComObject
  // adds one in its own class, behind Invoke.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr IID iid{0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
  // Also called for failed navigations, so it does not by itself mean that a page is showing.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr IID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  // Runs on the thread that created the environment, the one with the message loop, so a long
  // operation here blocks the window and every other WebView2 callback.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr IID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  // The sender is the web view whose page asked for the window, not the new one, which does not
  // exist yet.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr IID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  // WebView2 reports a lost process by this call alone; the host keeps valid pointers whose
  // methods may now return errors.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr IID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  // Called once for each matching request, so a page with many resources enters it many times and
  // work done here delays their loading.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ServerCertificateErrorDetectedEventHandler : IUnknown {
  static constexpr IID iid{0x969b3a26, 0xd85e, 0x4795, {0x81, 0x99, 0xfe, 0xf5, 0x73, 0x44, 0xda, 0x22}};
  // The decision goes back through put_Action on args; the HRESULT returned from Invoke tells only
  // whether the handler itself ran and is no way to accept or refuse the certificate.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) = 0;
};

}  // namespace zelvo::win32::wv2
