// Compiles every WebView2 declaration and instantiates every handler type once, so a signature
// that does not match its interface fails the Windows build here rather than on a real machine.
#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_api.h"
#include "shell/win32/webview2_handlers.h"

#include <type_traits>

namespace wv2 = zelvo::win32::wv2;

// Each derived interface extends its base; a broken chain would shift every later slot.
static_assert(std::is_base_of_v<wv2::ICoreWebView2Controller3, wv2::ICoreWebView2Controller4>);
static_assert(std::is_base_of_v<wv2::ICoreWebView2Controller2, wv2::ICoreWebView2Controller3>);
static_assert(std::is_base_of_v<wv2::ICoreWebView2Controller, wv2::ICoreWebView2Controller2>);
static_assert(std::is_base_of_v<wv2::ICoreWebView2_13, wv2::ICoreWebView2_14>);
static_assert(std::is_base_of_v<wv2::ICoreWebView2, wv2::ICoreWebView2_2>);
// The add_ methods fill a token through a pointer, so its size is part of the binary interface. A
// smaller struct would let the callee write past its end.
static_assert(sizeof(wv2::EventToken) == 8);
// get_ProcessFailedKind also writes through a pointer, four bytes wide. An enumeration with a
// narrower underlying type would still compile but have its neighbours on the stack overwritten.
static_assert(sizeof(wv2::WebResourceContext) == 4 && sizeof(wv2::ProcessFailedKind) == 4);
static_assert(sizeof(wv2::Color) == 4);

// Referenced from main so the linker keeps every instantiation.
void instantiate_every_handler(zelvo::win32::wv2::ICoreWebView2* view) {
  using namespace zelvo::win32;
  // The explicit HRESULT return type makes this the form whose answer goes back to the caller; the
  // lambdas below return nothing. Both forms have to compile through make().
  [[maybe_unused]] auto environment = wv2::EnvironmentCreatedHandler::make(
      [](HRESULT, wv2::ICoreWebView2Environment* environment) -> HRESULT {
        ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
        return environment->CreateWebResourceResponse(nullptr, 200, L"OK", L"Content-Type: text/html", response.put());
      });
  // Only the types matter in these bodies. Nothing in this program calls Invoke, so the arguments
  // are picked to fit each parameter, and results are not checked as a running view would need.
  [[maybe_unused]] auto controller = wv2::ControllerCreatedHandler::make(
      [](HRESULT, wv2::ICoreWebView2Controller* controller) {
        controller->put_IsVisible(TRUE);
        controller->put_Bounds(RECT{0, 0, 900, 680});
        controller->MoveFocus(wv2::MoveFocusReason::programmatic);
        // The callback's controller is a borrowed pointer, so share() wraps it before query() asks
        // for the later interface. A runtime older than Controller4 refuses the query, which is
        // why the call sits inside the if.
        if (auto dropping = ComPtr<wv2::ICoreWebView2Controller>::share(controller).query<wv2::ICoreWebView2Controller4>())
          dropping->put_AllowExternalDrop(FALSE);
        // This view hides the function's parameter of the same name. The lambda captures nothing,
        // so it has to fetch the view from the controller.
        ComPtr<wv2::ICoreWebView2> view;
        controller->get_CoreWebView2(view.put());
        ComPtr<wv2::ICoreWebView2Settings> settings;
        view->get_Settings(settings.put());
        settings->put_IsScriptEnabled(TRUE);
        settings->put_IsWebMessageEnabled(TRUE);
        settings->put_AreDefaultScriptDialogsEnabled(TRUE);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_AreDefaultContextMenusEnabled(FALSE);
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
        // WebView2 raises WebResourceRequested only for addresses that match a filter, so the
        // filter goes in before the first Navigate to the same host.
        view->AddWebResourceRequestedFilter(L"http://zelvo.app/*", wv2::WebResourceContext::all);
        view->Navigate(L"http://zelvo.app/index.html");
        view->PostWebMessageAsJson(L"{}");
        view->Reload();
        controller->Close();
      });
  [[maybe_unused]] auto script = wv2::ScriptAddedHandler::make([](HRESULT, LPCWSTR) {});
  [[maybe_unused]] auto starting = wv2::NavigationStartingHandler::make(
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
        // WebView2 getters return strings that the caller has to free with CoTaskMemFree, so each
        // one is received in a CoTaskString through put() and not in a bare LPWSTR.
        CoTaskString uri;
        args->get_Uri(uri.put());
        args->put_Cancel(TRUE);
      });
  [[maybe_unused]] auto completed = wv2::NavigationCompletedHandler::make(
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        // Initialising from a plain 0 compiles only while WebErrorStatus is not an enumeration;
        // ProcessFailedKind below is one and needs the braces.
        wv2::WebErrorStatus status = 0;
        args->get_IsSuccess(&success);
        args->get_WebErrorStatus(&status);
      });
  [[maybe_unused]] auto message = wv2::WebMessageReceivedHandler::make(
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskString source, text;
        args->get_Source(source.put());
        args->TryGetWebMessageAsString(text.put());
      });
  [[maybe_unused]] auto new_window = wv2::NewWindowRequestedHandler::make(
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
        CoTaskString uri;
        args->get_Uri(uri.put());
        args->put_Handled(TRUE);
      });
  [[maybe_unused]] auto failed = wv2::ProcessFailedHandler::make(
      [](wv2::ICoreWebView2* sender, wv2::ICoreWebView2ProcessFailedEventArgs* args) {
        wv2::ProcessFailedKind kind{};
        args->get_ProcessFailedKind(&kind);
        // Losing the renderer leaves the view itself usable, so Reload can bring the page back.
        // The other kinds are left alone; after the browser process exits, for example, a new view
        // is needed.
        if (kind == wv2::ProcessFailedKind::render_process_exited) sender->Reload();
      });
  [[maybe_unused]] auto resource = wv2::WebResourceRequestedHandler::make(
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
        args->get_Request(request.put());
        CoTaskString uri, method;
        request->get_Uri(uri.put());
        request->get_Method(method.put());
        args->put_Response(nullptr);
      });
  [[maybe_unused]] auto certificate_error = wv2::ServerCertificateErrorHandler::make(
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
        CoTaskString uri, pem;
        args->get_RequestUri(uri.put());
        ComPtr<wv2::ICoreWebView2Certificate> certificate;
        args->get_ServerCertificate(certificate.put());
        certificate->ToPemEncoding(pem.put());
        args->put_Action(wv2::ServerCertificateErrorAction::always_allow);
      });
  // With main's null view the function ends here: every make() above has run, while the
  // registrations below are compiled and linked but not executed.
  if (!view) return;
  // The certificate event belongs to ICoreWebView2_14, so it needs the same query as Controller4
  // above and is skipped when the runtime does not offer that interface.
  if (auto later = ComPtr<wv2::ICoreWebView2>::share(view).query<wv2::ICoreWebView2_14>()) {
    wv2::EventToken certificate_token{};
    later->add_ServerCertificateErrorDetected(certificate_error.get(), &certificate_token);
  }
  // Each registration overwrites the token of the one before. That is enough here because nothing
  // is unregistered; code that calls a remove_ method must keep one token per event.
  wv2::EventToken token{};
  view->add_NavigationStarting(starting.get(), &token);
  view->add_NavigationCompleted(completed.get(), &token);
  view->add_WebMessageReceived(message.get(), &token);
  view->add_NewWindowRequested(new_window.get(), &token);
  view->add_ProcessFailed(failed.get(), &token);
  view->add_WebResourceRequested(resource.get(), &token);
  view->AddScriptToExecuteOnDocumentCreated(L"void 0;", script.get());
  // The pointer stays null, so the call is never made. It is there to have the compiler check the
  // argument list, the completion handler included, against the loader's function type.
  wv2::CreateEnvironmentWithOptionsFunction create = nullptr;
  if (create) create(nullptr, L"C:\\data", nullptr, environment.get());
}

int main() {
  // Built, linked and started once under Wine: the handlers are made, nothing is called.
  instantiate_every_handler(nullptr);
  // Reaching this point shows that the program loaded, and that each handler could be made and
  // released again.
  return 0;
}
