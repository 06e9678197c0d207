// The COM callback objects: what WebView2 sees of them (identity, reference counts, Invoke).
#include "shell/win32/webview2_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace wv2 = zelvo::win32::wv2;
using zelvo::win32::ComPtr;

namespace {

// One handler type takes both kinds of callable. An HRESULT answer must come back unchanged, even
// a failure, and a void callable counts as success.
TEST(WebView2Handler, InvokeReturnsWhatTheCallableAnswersAndSOkForVoid) {
  int calls = 0;
  auto answering = wv2::ScriptAddedHandler::make([&](HRESULT result, LPCWSTR id) -> HRESULT {
    ++calls;
    EXPECT_EQ(result, E_ABORT);
    EXPECT_STREQ(id, L"script-1");
    return E_NOTIMPL;
  });
  EXPECT_EQ(answering->Invoke(E_ABORT, L"script-1"), E_NOTIMPL);

  auto silent = wv2::ScriptAddedHandler::make([&](HRESULT, LPCWSTR) { ++calls; });
  EXPECT_EQ(silent->Invoke(S_OK, L"x"), S_OK);
  // The shared counter shows that the void callable really ran; S_OK alone would not prove it.
  EXPECT_EQ(calls, 2);
}

// Invoke is called by code that knows nothing of C++ exceptions, so one that escaped would unwind
// through foreign frames.
TEST(WebView2Handler, AnExceptionStaysInsideAndBecomesEFail) {
  auto throwing = wv2::ProcessFailedHandler::make(
      [](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) { throw std::runtime_error("boom"); });
  EXPECT_EQ(throwing->Invoke(nullptr, nullptr), E_FAIL);
}

TEST(WebView2Handler, AnswersOnlyForIUnknownAndItsOwnInterface) {
  auto handler = wv2::WebMessageReceivedHandler::make([](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) {});
  void* same = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventHandler, &same), S_OK);
  EXPECT_EQ(same, handler.get());
  // A successful QueryInterface adds a reference that the caller owns. Without this Release the
  // handler would never be destroyed.
  static_cast<IUnknown*>(same)->Release();

  void* unknown = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(handler.get()));
  static_cast<IUnknown*>(unknown)->Release();

  // Another callback's interface, a WebView2 object's interface and COM's agile marker.
  for (const IID& other : {IID_ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2, IID_IAgileObject}) {
    // Starting from a non-null value lets the check below notice a refusal that leaves the out
    // pointer untouched.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler->QueryInterface(other, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(WebView2Handler, TheCallableAndWhatItHoldsLiveUntilTheLastRelease) {
  auto held = std::make_shared<int>(5);
  std::weak_ptr<int> watch = held;
  wv2::NavigationCompletedHandler* raw = nullptr;
  {
    auto handler = wv2::NavigationCompletedHandler::make(
        [held = std::move(held)](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {});
    // The raw pointer holds no reference of its own, so the AddRef below is what keeps the handler
    // alive past the block.
    raw = static_cast<wv2::NavigationCompletedHandler*>(handler.get());
    EXPECT_EQ(raw->AddRef(), 2u);  // a registration keeps its own reference
  }
  // Leaving the block took the count from 2 to 1. The lambda owns the only shared_ptr, since held
  // was moved into it, so watch follows the handler's lifetime exactly.
  EXPECT_FALSE(watch.expired());  // the registration still holds it
  // The count reaches 0 and the handler deletes itself along with the lambda; raw must not be used
  // after this.
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_TRUE(watch.expired());
}

TEST(ComPtr, QueryGivesAnOwnedReferenceOrNothing) {
  auto handler = wv2::NewWindowRequestedHandler::make([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*) {});
  auto same = handler.query<ICoreWebView2NewWindowRequestedEventHandler>();
  ASSERT_TRUE(same);
  EXPECT_EQ(same.get(), handler.get());
  EXPECT_FALSE(handler.query<ICoreWebView2Controller4>());
  EXPECT_EQ(same->AddRef(), 3u);  // handler, same, and this one
  // Undoes the manual AddRef, leaving two references for the two ComPtrs to release.
  same->Release();
}

}  // namespace
