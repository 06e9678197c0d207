// The WebView2 view under Wine, where no WebView2 runtime exists. Start-up: loaders and
// environments that fail at each step, and the pinned fake WebView2Loader.dll. Every failure must
// reach on_first_load exactly once, from the message loop and never from inside start(); a view
// destroyed early reports nothing and closes a control that arrives late. Then, on a stand-in
// web view (fake_webview2.h), what the view does with each event the runtime raises, and how it
// lets WebView2 go while the window is hidden and comes back when it is shown.
//
// ZELVO_FAKE_LOADER_SHA256 holds the digest of fake_webview2_loader.dll, computed outside.
#include "shell/win32/webview2_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/com_ptr.h"
#include "tests/win32/fake_webview2.h"

namespace {

namespace fs = std::filesystem;
using zelvo::Result;
using zelvo::win32::ComPtr;
using zelvo::win32::WebView2Loader;
using zelvo::win32::WebView2View;
using namespace zelvo::testing;

constexpr zelvo::shell::WindowDeclaration kDeclaration{
    .label = "main",
    .title = "Zelvo VPN",
    .width = 900,
    .height = 680,
    .min_width = 540,
    .min_height = 480,
    .resizable = true,
    .decorated = true,
    .visible = true,
    .focused = true,
    .centred = true,
    .app_origin = "http://zelvo.localhost",
    .start_page = "http://zelvo.localhost/index.html",
    .background_rgb = 0x123456,
};

// The loader's export is a plain function: the test's fake reads what to do from here.
struct LoaderCall {
  std::wstring user_data_folder;
  bool browser_folder_given = false;
  bool options_given = false;
  std::wstring browser_arguments;  // the options' AdditionalBrowserArguments
  std::wstring target_version;     // the options' TargetCompatibleBrowserVersion
};

std::wstring taken_text(HRESULT (ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                        ICoreWebView2EnvironmentOptions* options) {
  LPWSTR text = nullptr;
  if (!options || FAILED((options->*getter)(&text)) || !text) return L"<none>";
  std::wstring copy = text;
  CoTaskMemFree(text);
  return copy;
}
std::function<HRESULT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)> g_loader_behaviour;
std::vector<LoaderCall> g_loader_calls;

HRESULT STDAPICALLTYPE fake_create_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                                               ICoreWebView2EnvironmentOptions* options,
                                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  g_loader_calls.push_back({user_data_folder ? user_data_folder : L"", browser_folder != nullptr, options != nullptr,
                            taken_text(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options),
                            taken_text(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options)});
  return g_loader_behaviour(handler);
}

// The view's parent, the thread's apartment, and the outcomes seen.
class WebView2ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    parent_ = CreateWindowExW(0, L"STATIC", L"Zelvo VPN", WS_OVERLAPPEDWINDOW, 0, 0, 900, 680, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    g_loader_calls.clear();
  }
  void TearDown() override {
    if (parent_) DestroyWindow(parent_);
    CoUninitialize();
  }

  zelvo::shell::WebViewHooks hooks() const {
    zelvo::shell::WebViewHooks hooks;
    hooks.profile_folder = "C:\\users\\Тестовый\\AppData\\Local\\vov.oduzizev.iviroduz";
    hooks.document_start_script = "void 0;";
    return hooks;
  }

  std::unique_ptr<WebView2View> start(WebView2Loader loader) {
    return WebView2View::start(parent_, kDeclaration, hooks(), loader,
                               [this](Result<void> outcome) { outcomes_.push_back(std::move(outcome)); });
  }
  static WebView2Loader fake_loader() { return WebView2Loader{nullptr, &fake_create_environment}; }

  // Runs the thread's message loop for up to `milliseconds`, or until an outcome arrived.
  void pump(DWORD milliseconds = 2000, bool until_outcome = true) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end && !(until_outcome && !outcomes_.empty())) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

  HWND parent_ = nullptr;
  std::vector<Result<void>> outcomes_;
};

// One failure case: what the loader does, the text that must start the failure.
struct FailureCase {
  const char* name;
  std::function<HRESULT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)> loader;
  std::string expected_start;
};

HRESULT environment_with(ControllerPlan plan, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const auto environment = make_fake<FakeEnvironment>(std::move(plan));
  handler->Invoke(S_OK, environment->com());
  return S_OK;
}

TEST_F(WebView2ViewTest, EveryFailureBeforeTheFirstLoadReachesOnFirstLoadOnceFromTheLoop) {
  const std::vector<FailureCase> cases = {
      {"the loader refuses at once", [](auto*) { return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); },
       "the WebView2 environment could not be created: 0x80070002"},
      {"the loader calls back with an error",
       [](auto* handler) {
         handler->Invoke(E_ACCESSDENIED, nullptr);
         return S_OK;
       },
       "the WebView2 environment could not be created: 0x80070005"},
      {"the loader calls back with success but no environment",
       [](auto* handler) {
         handler->Invoke(S_OK, nullptr);
         return S_OK;
       },
       "the WebView2 environment could not be created: 0x80004003"},
      {"the environment refuses the control",
       [](auto* handler) { return environment_with({.returned = E_INVALIDARG}, handler); },
       "the WebView2 control could not be created: 0x80070057"},
      {"the control's completion reports an error",
       [](auto* handler) { return environment_with({.completion = E_OUTOFMEMORY}, handler); },
       "the WebView2 control could not be created: 0x8007000E"},
      {"the control has no web view",
       [](auto* handler) {
         return environment_with({.completion = S_OK, .controller = make_fake<FakeController>()}, handler);
       },
       "the WebView2 control has no web view: 0x80004002"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes_.clear();
    g_loader_behaviour = c.loader;
    auto view = start(fake_loader());
    EXPECT_TRUE(outcomes_.empty()) << "reported from inside start()";
    pump();
    pump(100, false);  // nothing more arrives
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_FALSE(outcomes_[0].ok());
    EXPECT_EQ(outcomes_[0].error().rfind(c.expected_start, 0), 0u) << outcomes_[0].error();
  }
  // The profile folder went to the loader in UTF-16, with no browser folder; the options name the
  // runtime version the SDK was made for and, with no proxy chosen, no browser argument.
  ASSERT_FALSE(g_loader_calls.empty());
  for (const LoaderCall& call : g_loader_calls) {
    EXPECT_EQ(call.user_data_folder, L"C:\\users\\Тестовый\\AppData\\Local\\vov.oduzizev.iviroduz");
    EXPECT_FALSE(call.browser_folder_given);
    EXPECT_TRUE(call.options_given);
    EXPECT_EQ(call.browser_arguments, L"");
    EXPECT_EQ(call.target_version, ZELVO_WEBVIEW2_TARGET_VERSION);
  }
}

TEST_F(WebView2ViewTest, TheChosenProxyReachesTheBrowserAsItsProxyArgument) {
  g_loader_behaviour = [](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    return handler->Invoke(E_FAIL, nullptr);
  };
  zelvo::shell::WebViewHooks with_proxy = hooks();
  with_proxy.network_proxy = "socks5://127.0.0.1:10808";
  auto view = WebView2View::start(parent_, kDeclaration, with_proxy, fake_loader(),
                                  [this](Result<void> outcome) { outcomes_.push_back(std::move(outcome)); });
  pump();
  ASSERT_EQ(g_loader_calls.size(), 1u);
  EXPECT_EQ(g_loader_calls[0].browser_arguments, L"--proxy-server=socks5://127.0.0.1:10808");
}

TEST_F(WebView2ViewTest, WithoutALoaderTheFailureStillComesFromTheLoop) {
  auto view = start(WebView2Loader{});
  EXPECT_TRUE(outcomes_.empty());
  pump();
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].error(), "the WebView2 environment could not be created: WebView2Loader.dll is not loaded");
}

TEST_F(WebView2ViewTest, AViewDestroyedEarlyReportsNothingAndClosesALateControl) {
  // The loader refuses at once, but the view is gone before the loop runs.
  g_loader_behaviour = [](auto*) { return E_FAIL; };
  start(fake_loader()).reset();
  pump(300, false);
  EXPECT_TRUE(outcomes_.empty());

  // The control arrives after the view was destroyed: it is closed, nothing is reported.
  int closes = 0;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept;
  g_loader_behaviour = [&](auto* handler) { return environment_with({.kept = &kept}, handler); };
  auto view = start(fake_loader());
  ASSERT_TRUE(kept);
  view.reset();
  const auto late = make_fake<FakeController>();
  late->closes = &closes;
  kept->Invoke(S_OK, late->com());
  pump(300, false);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(outcomes_.empty());
}

TEST_F(WebView2ViewTest, OnFirstLoadMayDestroyTheView) {
  std::unique_ptr<WebView2View> view;
  int calls = 0;
  g_loader_behaviour = [](auto*) { return E_FAIL; };
  view = WebView2View::start(parent_, kDeclaration, hooks(), fake_loader(), [&](Result<void>) {
    ++calls;
    view.reset();
  });
  const ULONGLONG end = GetTickCount64() + 2000;
  while (view && GetTickCount64() < end) pump(50, false);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(calls, 1);
}

// The real loading path: the pinned fake WebView2Loader.dll, whose export fails in the two ways
// the real loader does.
TEST_F(WebView2ViewTest, ThePinnedFakeLoaderFailuresReachOnFirstLoad) {
  const char* digest = std::getenv("ZELVO_FAKE_LOADER_SHA256");
  ASSERT_TRUE(digest && std::string(digest).size() == 64)
      << "ZELVO_FAKE_LOADER_SHA256 must hold the fake loader's digest";
  std::wstring exe(MAX_PATH, L'\0');
  exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
  const fs::path folder = fs::temp_directory_path() / L"zelvo-view-тест";
  fs::create_directories(folder);
  fs::copy_file(fs::path(exe).parent_path() / L"fake_webview2_loader.dll", folder / L"WebView2Loader.dll",
                fs::copy_options::overwrite_existing);
  auto loaded = zelvo::win32::load_pinned_webview2_loader(folder.wstring(), digest);
  ASSERT_TRUE(loaded.ok()) << loaded.error();

  const struct {
    const wchar_t* mode;
    const char* expected;
  } cases[] = {
      {L"fail", "the WebView2 environment could not be created: 0x80070002"},
      {L"callback", "the WebView2 environment could not be created: 0x80070005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mode[0] == L'f' ? "fail" : "callback"));
    outcomes_.clear();
    SetEnvironmentVariableW(L"ZELVO_FAKE_LOADER_MODE", c.mode);
    auto view = start(*loaded);
    pump();
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_FALSE(outcomes_[0].ok());
    EXPECT_EQ(outcomes_[0].error().rfind(c.expected, 0), 0u) << outcomes_[0].error();
  }
  SetEnvironmentVariableW(L"ZELVO_FAKE_LOADER_MODE", nullptr);
  FreeLibrary(loaded->module);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// A view whose environment hands over a control with a stand-in web view, so the events the
// runtime would raise can be raised by the test.
class StartedViewTest : public WebView2ViewTest {
 protected:
  void SetUp() override {
    WebView2ViewTest::SetUp();
    controller_->web_view = web_view_;
    g_loader_behaviour = [this](auto* handler) {
      handler->Invoke(S_OK, environment_->com());
      return S_OK;
    };
  }

  zelvo::shell::WebViewHooks recording_hooks() {
    auto hooks = this->hooks();
    hooks.document_start_script = "window.started = true;";
    hooks.serve = [this](const std::string& url) -> Result<zelvo::shell::SchemeResponse> {
      served_.push_back(url);
      if (url.find("missing") != std::string::npos) return zelvo::failure("asset not found: /missing");
      return zelvo::shell::SchemeResponse{
          200, {{"Content-Type", "text/html"}, {"Content-Security-Policy", "default-src 'self'"}}, "<!DOCTYPE html>"};
    };
    hooks.on_bridge_message = [this](std::string_view json, std::string source,
                                     std::unique_ptr<zelvo::shell::BridgeReply> reply) {
      messages_.push_back({std::string(json), std::move(source)});
      replies_.push_back(std::move(reply));
    };
    hooks.on_new_window = [this](const std::string& url) { new_windows_.push_back(url); };
    hooks.on_web_view_presence = [this](bool loaded) { presence_.push_back(loaded); };
    hooks.on_main_frame_navigation = [this](const std::string& url) {
      asked_.push_back(url);
      return url.rfind("http://zelvo.localhost/", 0) == 0;
    };
    return hooks;
  }

  std::unique_ptr<WebView2View> start_view() {
    return WebView2View::start(parent_, kDeclaration, recording_hooks(), fake_loader(),
                               [this](Result<void> outcome) { outcomes_.push_back(std::move(outcome)); });
  }

  BOOL navigate(const wchar_t* uri, bool frame = false) {
    const auto args = make_fake<FakeNavigationStartingArgs>(uri);
    auto& handler = frame ? web_view_->frame_navigation_starting : web_view_->navigation_starting;
    handler->Invoke(web_view_->com(), args->com());
    return args->cancel;
  }
  void complete(BOOL success, int status = 0) {
    const auto args =
        make_fake<FakeNavigationCompletedArgs>(success, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status));
    web_view_->navigation_completed->Invoke(web_view_->com(), args->com());
  }
  void post_from(const wchar_t* source, const wchar_t* json) {
    const auto args = make_fake<FakeWebMessageArgs>(source, json);
    web_view_->web_message_received->Invoke(web_view_->com(), args->com());
  }
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const auto args = make_fake<FakeProcessFailedArgs>(kind);
    web_view_->process_failed->Invoke(web_view_->com(), args->com());
  }
  // Starts the view and loads the start page as the runtime would.
  std::unique_ptr<WebView2View> loaded_view() {
    auto view = start_view();
    pump(300, false);
    EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
    complete(TRUE);
    return view;
  }

  ComPtr<FakeWebView> web_view_ = make_fake<FakeWebView>();
  ComPtr<FakeController> controller_ = make_fake<FakeController>();
  ComPtr<FakeEnvironment> environment_ =
      make_fake<FakeEnvironment>(ControllerPlan{.completion = S_OK, .controller = controller_});
  std::vector<std::string> served_, new_windows_, asked_;
  std::vector<std::pair<std::string, std::string>> messages_;
  std::vector<std::unique_ptr<zelvo::shell::BridgeReply>> replies_;
  std::vector<bool> presence_;
};

TEST_F(StartedViewTest, SetsUpTheControlAndLoadsTheStartPageOnceTheScriptIsIn) {
  auto view = start_view();
  pump(300, false);
  const std::map<std::string, BOOL> expected_settings = {
      {"IsScriptEnabled", TRUE},        {"IsWebMessageEnabled", TRUE},   {"AreDefaultScriptDialogsEnabled", TRUE},
      {"IsStatusBarEnabled", FALSE},    {"AreDevToolsEnabled", FALSE},   {"AreDefaultContextMenusEnabled", FALSE},
      {"AreHostObjectsAllowed", FALSE}, {"IsZoomControlEnabled", FALSE}, {"AreBrowserAcceleratorKeysEnabled", FALSE},
      {"IsPinchZoomEnabled", FALSE},
  };
  EXPECT_EQ(web_view_->settings->set, expected_settings);
  RECT client{};
  GetClientRect(parent_, &client);
  ASSERT_TRUE(controller_->bounds);
  EXPECT_TRUE(EqualRect(&*controller_->bounds, &client));
  EXPECT_EQ(controller_->visible, std::optional<BOOL>(TRUE));
  EXPECT_EQ(web_view_->filters, std::vector<std::wstring>{L"http://zelvo.localhost/*"});
  ASSERT_EQ(web_view_->scripts.size(), 1u);
  EXPECT_EQ(web_view_->scripts[0],
            L"if (window.location.origin === \"http://zelvo.localhost\") {\nwindow.started = true;\n}\n");
  EXPECT_EQ(web_view_->navigations, std::vector<std::wstring>{L"http://zelvo.localhost/index.html"});

  // Size, visibility and focus reach the control.
  view->resize_to(RECT{0, 0, 640, 480});
  view->set_visible(false);
  view->move_focus();
  EXPECT_EQ(controller_->bounds->right, 640);
  EXPECT_EQ(controller_->visible, std::optional<BOOL>(FALSE));
  EXPECT_EQ(controller_->focus_moves, 2);  // once when the control came, once asked

  // The start page's own load is not put to the host; its completion is the first load.
  EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(outcomes_.empty());
  complete(TRUE);
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_TRUE(outcomes_[0].ok());
  complete(FALSE, 6);  // later loads report nothing
  EXPECT_EQ(outcomes_.size(), 1u);

  // Closing the view closes the control.
  int closes = 0;
  controller_->closes = &closes;
  view.reset();
  EXPECT_EQ(closes, 1);
}

TEST_F(StartedViewTest, TheStartPageFailingToLoadIsTheStartFailure) {
  auto view = start_view();
  pump(300, false);
  navigate(L"http://zelvo.localhost/index.html");
  complete(FALSE, 6);
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].error(),
            "the page could not be loaded from http://zelvo.localhost/index.html (web error status 6)");
}

TEST_F(StartedViewTest, NavigationsAreTheHostsToDecideAndFramesStayOnTheAppOrigin) {
  auto view = loaded_view();
  struct Case {
    const wchar_t* uri;
    bool frame;
    BOOL cancelled;
  };
  const Case cases[] = {
      {L"https://example.com/", false, TRUE},
      {L"http://zelvo.localhost/settings", false, FALSE},
      {L"https://example.com/", true, TRUE},
      {L"about:blank", true, TRUE},
      {L"http://zelvo.localhost.example.com/", true, TRUE},
      {L"http://zelvo.localhost/index.html", true, FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(navigate(c.uri, c.frame), c.cancelled) << (c.frame ? "frame " : "") << c.uri;
  // Only top-frame navigations are put to the host.
  EXPECT_EQ(asked_, (std::vector<std::string>{"https://example.com/", "http://zelvo.localhost/settings"}));
}

TEST_F(StartedViewTest, BridgeMessagesFromTheAppOriginAreAnsweredToTheirOwnDocument) {
  auto view = loaded_view();
  post_from(L"https://evil.example/", L"{\"id\":1}");
  post_from(L"http://zelvo.localhost.evil.example/", L"{\"id\":1}");
  EXPECT_TRUE(messages_.empty());

  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":1,\"cmd\":\"get_autostart\",\"text\":\"Привет\"}");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, "{\"id\":1,\"cmd\":\"get_autostart\",\"text\":\"Привет\"}");
  EXPECT_EQ(messages_[0].second, "http://zelvo.localhost/index.html");
  replies_[0]->send("{\"id\":1,\"ok\":true,\"value\":\"Да\"}");
  replies_[0]->send("{\"id\":1,\"ok\":true,\"value\":false}");  // only once
  EXPECT_EQ(web_view_->posted, std::vector<std::wstring>{L"{\"id\":1,\"ok\":true,\"value\":\"Да\"}"});

  // A call still open when the page is replaced: its answer must not settle a call of the new page.
  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":2}");
  EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
  replies_[1]->send("{\"id\":2,\"ok\":true,\"value\":null}");
  EXPECT_EQ(web_view_->posted.size(), 1u);

  // Nor after the view is gone.
  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":1}");
  view.reset();
  replies_[2]->send("{\"id\":1,\"ok\":true,\"value\":null}");
  EXPECT_EQ(web_view_->posted.size(), 1u);
}

TEST_F(StartedViewTest, NewWindowsAreHandledByTheHost) {
  auto view = loaded_view();
  const auto args = make_fake<FakeNewWindowArgs>(L"hiddify://import/https%3A%2F%2Fexample.com");
  web_view_->new_window_requested->Invoke(web_view_->com(), args->com());
  EXPECT_EQ(args->handled, TRUE);
  EXPECT_EQ(new_windows_, std::vector<std::string>{"hiddify://import/https%3A%2F%2Fexample.com"});
}

TEST_F(StartedViewTest, ServesAppOriginRequestsWithTheirHeadersAndA404ForWhatCannotBeServed) {
  auto view = loaded_view();
  const auto page = make_fake<FakeResourceArgs>(L"http://zelvo.localhost/index.html?x=1");
  const auto missing = make_fake<FakeResourceArgs>(L"http://zelvo.localhost/missing");
  const auto foreign = make_fake<FakeResourceArgs>(L"https://example.com/index.html");
  for (const auto& args : {page, missing, foreign})
    web_view_->web_resource_requested->Invoke(web_view_->com(), args->com());

  EXPECT_EQ(served_,
            (std::vector<std::string>{"http://zelvo.localhost/index.html?x=1", "http://zelvo.localhost/missing"}));
  EXPECT_TRUE(page->response);
  EXPECT_TRUE(missing->response);
  EXPECT_FALSE(foreign->response);
  ASSERT_EQ(environment_->responses.size(), 2u);
  const MadeResponse& served = environment_->responses[0];
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.reason, L"OK");
  EXPECT_EQ(served.headers, L"Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'\r\n");
  EXPECT_EQ(served.body, "<!DOCTYPE html>");
  const MadeResponse& refused = environment_->responses[1];
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.reason, L"Not Found");
  EXPECT_EQ(refused.headers, L"Content-Type: text/plain; charset=utf-8\r\n");
  EXPECT_EQ(refused.body, "asset not found: /missing");
}

TEST_F(StartedViewTest, BeforeTheFirstLoadOnlyABrowserOrRenderExitFailsTheStart) {
  const struct {
    const char* name;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    const char* failure;  // nullptr: noted, the start goes on
  } cases[] = {
      {"browser", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
       "the WebView2 browser process ended before the page first loaded"},
      {"render", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
       "the WebView2 render process ended before the page first loaded"},
      {"unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, nullptr},
      {"frame", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, nullptr},
      {"utility", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, nullptr},
      {"sandbox helper", COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED, nullptr},
      {"gpu", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, nullptr},
      {"unknown", COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes_.clear();
    auto view = start_view();
    pump(300, false);
    fail_process(c.kind);
    pump(100, false);
    if (c.failure) {
      ASSERT_EQ(outcomes_.size(), 1u);
      EXPECT_EQ(outcomes_[0].error(), c.failure);
      continue;
    }
    EXPECT_TRUE(outcomes_.empty());
    // The start goes on: the page's load is the first load.
    EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
    complete(TRUE);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].ok());
  }
  EXPECT_EQ(web_view_->reloads, 0);
}

TEST_F(StartedViewTest, AfterTheFirstLoadARenderExitReloadsAndTheOtherKindsAreOnlyNoted) {
  auto view = loaded_view();
  ASSERT_EQ(outcomes_.size(), 1u);
  fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(web_view_->reloads, 1);
  for (const auto kind :
       {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
        COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
        COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED})
    fail_process(kind);
  pump(100, false);
  EXPECT_EQ(web_view_->reloads, 1);
  EXPECT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(g_loader_calls.size(), 1u);
}

TEST_F(StartedViewTest, ALostBrowserProcessIsReplacedWithTheWholeViewAgain) {
  auto view = loaded_view();
  int closes = 0;
  controller_->closes = &closes;
  fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  pump(300, false);
  // The dead control is closed; environment, control, script, handlers and page come again.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(g_loader_calls.size(), 2u);
  EXPECT_EQ(environment_->controllers_made, 2);
  ASSERT_EQ(web_view_->scripts.size(), 2u);
  EXPECT_EQ(web_view_->scripts[1], web_view_->scripts[0]);
  EXPECT_EQ(web_view_->navigations.size(), 2u);
  EXPECT_EQ(web_view_->filters.size(), 2u);
  EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
  complete(TRUE);
  // Not a new first load, and the bridge answers the new page.
  EXPECT_EQ(outcomes_.size(), 1u);
  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":1}");
  ASSERT_EQ(replies_.size(), 1u);
  replies_[0]->send("{\"id\":1,\"ok\":true,\"value\":null}");
  EXPECT_EQ(web_view_->posted.size(), 1u);

  // Each load in between starts the count again: more losses than the limit, spread out, are fine.
  for (int round = 0; round < 4; ++round) {
    fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    pump(300, false);
    EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
    complete(TRUE);
  }
  EXPECT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(g_loader_calls.size(), 6u);
}

TEST_F(StartedViewTest, ABrowserProcessLostAgainAndAgainEndsInTheFailureReport) {
  auto view = loaded_view();
  // Each new view dies before its page loads.
  for (int round = 0; round < 4; ++round) {
    fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    pump(300, false);
  }
  ASSERT_EQ(outcomes_.size(), 2u);
  EXPECT_TRUE(outcomes_[0].ok());
  EXPECT_EQ(outcomes_[1].error(),
            "the WebView2 browser process ended; the web view could not be brought back after 3 attempts");
  EXPECT_EQ(g_loader_calls.size(), 4u);  // the first and three more

  // An environment that cannot be made again counts as a failed attempt too.
  outcomes_.clear();
  g_loader_calls.clear();
  auto second = loaded_view();
  g_loader_behaviour = [](auto*) { return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); };
  fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  pump(1000, false);
  ASSERT_EQ(outcomes_.size(), 2u);
  const std::string& lost = outcomes_[1].error();
  EXPECT_EQ(lost.rfind("the WebView2 environment could not be created: 0x80070002", 0), 0u) << lost;
  const std::string ending = "; the web view could not be brought back after 3 attempts";
  EXPECT_TRUE(lost.size() > ending.size() && lost.substr(lost.size() - ending.size()) == ending) << lost;
}

TEST_F(StartedViewTest, FocusWindowMovesBackgroundAndTheLaterSettings) {
  auto view = start_view();
  pump(300, false);
  // Keys go to the page as soon as the control exists.
  EXPECT_EQ(controller_->focus_moves, 1);
  view->move_focus();
  EXPECT_EQ(controller_->focus_moves, 2);
  view->parent_moved();
  view->parent_moved();
  EXPECT_EQ(controller_->position_notices, 2);
  // The page's own colour until it paints (0xRRGGBB of the declaration, opaque).
  ASSERT_TRUE(controller_->background);
  EXPECT_EQ(controller_->background->A, 255);
  EXPECT_EQ(controller_->background->R, 0x12);
  EXPECT_EQ(controller_->background->G, 0x34);
  EXPECT_EQ(controller_->background->B, 0x56);
  EXPECT_EQ(web_view_->settings->set["AreBrowserAcceleratorKeysEnabled"], FALSE);
  EXPECT_EQ(web_view_->settings->set["IsPinchZoomEnabled"], FALSE);
  EXPECT_EQ(controller_->external_drop, std::optional<BOOL>(FALSE));
}

TEST_F(StartedViewTest, AHiddenViewAsksForLowMemoryAndGetsNormalBackWhenShown) {
  auto view = loaded_view();
  ASSERT_EQ(web_view_->memory_levels.size(), 1u);  // the level for the shown window at start
  EXPECT_EQ(web_view_->memory_levels[0], COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
  view->set_visible(false);
  view->set_visible(false);  // no change, nothing asked
  view->set_visible(true);
  EXPECT_EQ(web_view_->memory_levels,
            (std::vector<COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL>{COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL,
                                                                 COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW,
                                                                 COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL}));
  EXPECT_EQ(controller_->visible, std::optional<BOOL>(TRUE));
  // Hidden, the page is not suspended: its bridge still answers.
  view->set_visible(false);
  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":7}");
  ASSERT_EQ(replies_.size(), 1u);
  replies_[0]->send("{\"id\":7,\"ok\":true,\"value\":null}");
  EXPECT_EQ(web_view_->posted.size(), 1u);
}

// Hidden in the tray, the view lets WebView2 go and comes back whole when the window is shown.
class UnloadingViewTest : public StartedViewTest {
 protected:
  // A loaded view, hidden and let go; its control's closes are counted in closes_.
  std::unique_ptr<WebView2View> unloaded_view() {
    auto view = loaded_view();
    controller_->closes = &closes_;
    view->set_visible(false);
    EXPECT_TRUE(view->unload());
    return view;
  }
  // The runtime loads the start page of the view made again.
  void load_again() {
    EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
    complete(TRUE);
  }
  int closes_ = 0;
};

TEST_F(UnloadingViewTest, UnloadClosesTheControlReleasesTheEnvironmentOnceItsBrowserEndedAndAShowMakesItAllAgain) {
  auto view = loaded_view();
  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":3}");  // a call still open when the page goes
  controller_->closes = &closes_;
  view->set_visible(false);
  ASSERT_TRUE(view->unload());
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(presence_, std::vector<bool>{false});
  // The environment is held until its browser process has ended, then released.
  ASSERT_TRUE(environment_->browser_exited);
  EXPECT_EQ(environment_->exit_watches_removed, 0);
  environment_->end_browser_process();
  EXPECT_EQ(environment_->exit_watches_removed, 1);
  // Nothing of the page that went answers, and asking again changes nothing.
  replies_[0]->send("{\"id\":3,\"ok\":true,\"value\":null}");
  EXPECT_TRUE(web_view_->posted.empty());
  EXPECT_TRUE(view->unload());
  view->set_visible(false);
  pump(100, false);
  EXPECT_EQ(g_loader_calls.size(), 1u);
  EXPECT_EQ(closes_, 1);

  // Shown: environment, control, settings, script and start page again, in the page's colour and
  // visible, with the normal memory level.
  controller_->background.reset();
  controller_->visible.reset();
  view->set_visible(true);
  EXPECT_EQ(g_loader_calls.size(), 2u);
  EXPECT_EQ(g_loader_calls[1].user_data_folder, g_loader_calls[0].user_data_folder);
  EXPECT_EQ(environment_->controllers_made, 2);
  ASSERT_TRUE(controller_->background);
  EXPECT_EQ(controller_->background->R, 0x12);
  EXPECT_EQ(controller_->visible, std::optional<BOOL>(TRUE));
  EXPECT_EQ(web_view_->memory_levels.back(), COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
  ASSERT_EQ(web_view_->scripts.size(), 2u);
  EXPECT_EQ(web_view_->scripts[1], web_view_->scripts[0]);
  EXPECT_EQ(web_view_->navigations.size(), 2u);
  load_again();
  // Back: said once, not a new first load; the bridge answers the new page.
  EXPECT_EQ(presence_, (std::vector<bool>{false, true}));
  EXPECT_EQ(outcomes_.size(), 1u);
  post_from(L"http://zelvo.localhost/index.html", L"{\"id\":3}");
  replies_.back()->send("{\"id\":3,\"ok\":true,\"value\":1}");
  EXPECT_EQ(web_view_->posted, std::vector<std::wstring>{L"{\"id\":3,\"ok\":true,\"value\":1}"});

  // Many cycles leave one control at a time: every one made is closed by the next unload.
  for (int cycle = 0; cycle < 5; ++cycle) {
    view->set_visible(false);
    ASSERT_TRUE(view->unload());
    environment_->end_browser_process();
    view->set_visible(true);
    load_again();
  }
  EXPECT_EQ(closes_, 6);
  EXPECT_EQ(environment_->controllers_made, 7);
  EXPECT_EQ(presence_.size(), 12u);
  view.reset();
  EXPECT_EQ(closes_, 7);
}

TEST_F(UnloadingViewTest, AShowWhileTheBrowserIsStillEndingWaitsForItsEnd) {
  auto view = unloaded_view();
  view->set_visible(true);
  view->set_visible(false);  // hidden again before the end: stays away
  view->set_visible(true);
  pump(100, false);
  EXPECT_EQ(g_loader_calls.size(), 1u) << "a new environment while the old browser process still holds the profile";
  environment_->end_browser_process();
  EXPECT_EQ(g_loader_calls.size(), 2u);
  load_again();
  EXPECT_EQ(presence_, (std::vector<bool>{false, true}));

  // Hidden again before the end, the view stays away when the end comes.
  view->set_visible(false);
  ASSERT_TRUE(view->unload());
  view->set_visible(true);
  view->set_visible(false);
  environment_->end_browser_process();
  EXPECT_EQ(g_loader_calls.size(), 2u);
  view->set_visible(true);
  EXPECT_EQ(g_loader_calls.size(), 3u);
}

TEST_F(UnloadingViewTest, ASecondLaunchWhileUnloadedShowsAndFocusesThePageMadeAgainOnce) {
  auto view = unloaded_view();
  environment_->end_browser_process();
  const int focus_before = controller_->focus_moves;
  // The hand-over shows the window, brings it forward and focuses it; a third launch does the same.
  for (int launch = 0; launch < 2; ++launch) {
    view->set_visible(true);
    view->move_focus();
  }
  EXPECT_EQ(g_loader_calls.size(), 2u);
  EXPECT_GT(controller_->focus_moves, focus_before);
  load_again();
  EXPECT_EQ(presence_, (std::vector<bool>{false, true}));
  EXPECT_EQ(outcomes_.size(), 1u);
}

TEST_F(UnloadingViewTest, QuitWhileUnloadedOrComingBackLeavesNothingBehind) {
  {  // still waiting for the browser process: the watch goes with the environment
    auto view = unloaded_view();
    view.reset();
    EXPECT_EQ(environment_->exit_watches_removed, 1);
    environment_->end_browser_process();  // a late end changes nothing
  }
  {  // quit while unloaded
    auto view = unloaded_view();
    environment_->end_browser_process();
    view.reset();
  }
  EXPECT_EQ(closes_, 2);
  EXPECT_EQ(g_loader_calls.size(), 2u);
  EXPECT_TRUE(outcomes_.size() == 2u && outcomes_[0].ok() && outcomes_[1].ok());

  // Quit while the shown window's control is still being made: it is closed when it arrives.
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept;
  auto view = unloaded_view();
  environment_->end_browser_process();
  const auto slow = make_fake<FakeEnvironment>(ControllerPlan{.kept = &kept});
  g_loader_behaviour = [&](auto* handler) {
    handler->Invoke(S_OK, slow->com());
    return S_OK;
  };
  view->set_visible(true);
  ASSERT_TRUE(kept);
  view.reset();
  int late_closes = 0;
  const auto late = make_fake<FakeController>();
  late->closes = &late_closes;
  kept->Invoke(S_OK, late->com());
  pump(100, false);
  EXPECT_EQ(late_closes, 1);
  EXPECT_EQ(presence_, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(outcomes_.size(), 3u);
}

TEST_F(UnloadingViewTest, UnloadWaitsForTheFirstLoadAndLetsGoOfAViewBeingMadeAgain) {
  auto view = start_view();
  pump(300, false);
  EXPECT_FALSE(view->unload()) << "the first load is still under way";
  EXPECT_TRUE(presence_.empty());
  navigate(L"http://zelvo.localhost/index.html");
  complete(TRUE);

  // Hidden again while the page comes back: the round being made is let go, its control closed.
  controller_->closes = &closes_;
  view->set_visible(false);
  ASSERT_TRUE(view->unload());
  environment_->end_browser_process();
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept;
  const auto slow = make_fake<FakeEnvironment>(ControllerPlan{.kept = &kept});
  g_loader_behaviour = [&](auto* handler) {
    handler->Invoke(S_OK, slow->com());
    return S_OK;
  };
  view->set_visible(true);
  view->set_visible(false);
  ASSERT_TRUE(view->unload());
  int late_closes = 0;
  const auto late = make_fake<FakeController>();
  late->closes = &late_closes;
  kept->Invoke(S_OK, late->com());
  EXPECT_EQ(late_closes, 1);
  EXPECT_EQ(presence_, (std::vector<bool>{false, false}));
  slow->end_browser_process();
  // The next show makes a whole view again and it loads.
  g_loader_behaviour = [this](auto* handler) {
    handler->Invoke(S_OK, environment_->com());
    return S_OK;
  };
  view->set_visible(true);
  load_again();
  EXPECT_EQ(presence_, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(outcomes_.size(), 1u);
}

TEST_F(UnloadingViewTest, AViewThatCannotBeMadeAgainOnShowIsReportedLostAfterTheAttempts) {
  auto view = unloaded_view();
  environment_->end_browser_process();
  g_loader_behaviour = [](auto*) { return HRESULT_FROM_WIN32(ERROR_BUSY); };
  view->set_visible(true);
  pump(1000, false);
  EXPECT_EQ(g_loader_calls.size(), 5u);  // the first, the show, and three more
  ASSERT_EQ(outcomes_.size(), 2u);
  const std::string& lost = outcomes_[1].error();
  EXPECT_EQ(lost.rfind("the WebView2 environment could not be created: 0x800700AA", 0), 0u) << lost;
  EXPECT_NE(lost.find("could not be brought back after 3 attempts"), std::string::npos) << lost;
  EXPECT_EQ(presence_, std::vector<bool>{false});
}

// A runtime from before the later interfaces: every optional step is skipped, the start succeeds.
class OlderRuntimeViewTest : public StartedViewTest {
 protected:
  void SetUp() override {
    web_view_ = make_fake<FakeWebView>(false);
    controller_ = make_fake<FakeController>(false);
    environment_ = make_fake<FakeEnvironment>(ControllerPlan{.completion = S_OK, .controller = controller_});
    StartedViewTest::SetUp();
  }
};

TEST_F(OlderRuntimeViewTest, WithoutTheBrowserExitEventTheEnvironmentGoesAtOnceOnUnload) {
  environment_ = make_fake<FakeEnvironment>(ControllerPlan{.completion = S_OK, .controller = controller_}, false);
  auto view = loaded_view();
  view->set_visible(false);
  ASSERT_TRUE(view->unload());
  EXPECT_FALSE(environment_->browser_exited);
  view->set_visible(true);
  EXPECT_EQ(g_loader_calls.size(), 2u);
  EXPECT_FALSE(navigate(L"http://zelvo.localhost/index.html"));
  complete(TRUE);
  EXPECT_EQ(presence_, (std::vector<bool>{false, true}));
}

TEST_F(OlderRuntimeViewTest, SkipsWhatTheRuntimeLacksAndStillLoads) {
  auto view = loaded_view();
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_TRUE(outcomes_[0].ok()) << outcomes_[0].error();
  EXPECT_FALSE(controller_->background);
  EXPECT_FALSE(controller_->external_drop);
  EXPECT_EQ(web_view_->settings->set.count("IsPinchZoomEnabled"), 0u);
  EXPECT_EQ(web_view_->settings->set.count("AreBrowserAcceleratorKeysEnabled"), 0u);
  view->set_visible(false);
  view->set_visible(true);
  EXPECT_TRUE(web_view_->memory_levels.empty());
}

}  // namespace
