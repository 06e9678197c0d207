// The WebView2 view's start-up under Wine, where no WebView2 runtime exists: loaders and
// environments that fail at each step, and the pinned fake WebView2Loader.dll. Every failure must
// reach on_first_load exactly once, from the message loop and never from inside start(); a view
// destroyed early reports nothing and closes a control that arrives late.
//
// ZELVO_FAKE_LOADER_SHA256 holds the digest of fake_webview2_loader.dll, computed outside.
#include "shell/win32/webview2_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_api.h"

namespace {

namespace fs = std::filesystem;
namespace wv2 = zelvo::win32::wv2;
using zelvo::Result;
using zelvo::win32::ComPtr;
using zelvo::win32::WebView2Loader;
using zelvo::win32::WebView2View;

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
};

// Reference counting shared by the fakes below.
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

// A control that has no web view; it counts its Close calls.
class FakeController final : public FakeUnknown<wv2::ICoreWebView2Controller> {
 public:
  int* closes = nullptr;
#define ZELVO_NOT_IMPLEMENTED(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }
  ZELVO_NOT_IMPLEMENTED(get_IsVisible, BOOL*)
  ZELVO_NOT_IMPLEMENTED(put_IsVisible, BOOL)
  ZELVO_NOT_IMPLEMENTED(get_Bounds, RECT*)
  ZELVO_NOT_IMPLEMENTED(put_Bounds, RECT)
  ZELVO_NOT_IMPLEMENTED(get_ZoomFactor, double*)
  ZELVO_NOT_IMPLEMENTED(put_ZoomFactor, double)
  ZELVO_NOT_IMPLEMENTED(add_ZoomFactorChanged, wv2::ICoreWebView2ZoomFactorChangedEventHandler*, wv2::EventToken*)
  ZELVO_NOT_IMPLEMENTED(remove_ZoomFactorChanged, wv2::EventToken)
  ZELVO_NOT_IMPLEMENTED(SetBoundsAndZoomFactor, RECT, double)
  ZELVO_NOT_IMPLEMENTED(MoveFocus, wv2::MoveFocusReason)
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
#undef ZELVO_NOT_IMPLEMENTED
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closes) ++*closes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv2::ICoreWebView2** view) override {
    *view = nullptr;
    return E_NOINTERFACE;
  }
};

// What the fake environment does when asked for a control.
struct ControllerPlan {
  HRESULT returned = S_OK;              // CreateCoreWebView2Controller's own answer
  std::optional<HRESULT> completion{};  // completion called at once with this, unless empty
  bool with_controller = false;         // the completion hands over a FakeController
  int* closes = nullptr;
  ComPtr<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>* kept = nullptr;  // keep it for later
};

class FakeEnvironment final : public FakeUnknown<wv2::ICoreWebView2Environment> {
 public:
  explicit FakeEnvironment(ControllerPlan plan) : plan_(plan) {}
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (plan_.kept)
      *plan_.kept = ComPtr<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    if (plan_.completion) {
      auto* controller = plan_.with_controller ? new FakeController : nullptr;
      if (controller) controller->closes = plan_.closes;
      handler->Invoke(*plan_.completion, controller);
      if (controller) controller->Release();
    }
    return plan_.returned;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      wv2::ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }

 private:
  ControllerPlan plan_;
};

// The loader's export is a plain function: the test's fake reads what to do from here.
struct LoaderCall {
  std::wstring user_data_folder;
  bool browser_folder_given = false;
  bool options_given = false;
};
std::function<HRESULT(wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)> g_loader_behaviour;
std::vector<LoaderCall> g_loader_calls;

HRESULT STDAPICALLTYPE
fake_create_environment(PCWSTR browser_folder, PCWSTR user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
                        wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  g_loader_calls.push_back({user_data_folder ? user_data_folder : L"", browser_folder != nullptr, options != nullptr});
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
  std::function<HRESULT(wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)> loader;
  std::string expected_start;
};

HRESULT environment_with(ControllerPlan plan,
                         wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto* environment = new FakeEnvironment(plan);
  handler->Invoke(S_OK, environment);
  environment->Release();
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
       [](auto* handler) { return environment_with({.completion = S_OK, .with_controller = true}, handler); },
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
  // The profile folder went to the loader in UTF-16, with no browser folder and no options.
  ASSERT_FALSE(g_loader_calls.empty());
  for (const LoaderCall& call : g_loader_calls) {
    EXPECT_EQ(call.user_data_folder, L"C:\\users\\Тестовый\\AppData\\Local\\vov.oduzizev.iviroduz");
    EXPECT_FALSE(call.browser_folder_given);
    EXPECT_FALSE(call.options_given);
  }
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
  ComPtr<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept;
  g_loader_behaviour = [&](auto* handler) { return environment_with({.kept = &kept}, handler); };
  auto view = start(fake_loader());
  ASSERT_TRUE(kept);
  view.reset();
  auto* late = new FakeController;
  late->closes = &closes;
  kept->Invoke(S_OK, late);
  late->Release();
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
  ASSERT_TRUE(loaded.loader) << loaded.error;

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
    auto view = start(*loaded.loader);
    pump();
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_FALSE(outcomes_[0].ok());
    EXPECT_EQ(outcomes_[0].error().rfind(c.expected, 0), 0u) << outcomes_[0].error();
  }
  SetEnvironmentVariableW(L"ZELVO_FAKE_LOADER_MODE", nullptr);
  FreeLibrary(loaded.loader->module);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
