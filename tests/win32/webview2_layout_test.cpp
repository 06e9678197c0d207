// Where each method the view calls sits in its interface's virtual table, compared with the slot
// numbers that WebView2's own interop assemblies reveal (their "_VtblGap1_N" placeholders stand
// for the N inherited methods before an interface's first own one). A slot missing or added in
// our long declaration chains shifts every later method and shows up here.
#include "shell/win32/webview2_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wv2 = zelvo::win32::wv2;

namespace {

// The vtable index of a virtual method, IUnknown's three slots included. MinGW's g++ keeps the
// Itanium representation of member pointers: 1 + the byte offset of the vtable entry.
template <class Member>
std::size_t slot_of(Member member) {
  // An Itanium member pointer is a pair, the function word and an adjustment to this, so it takes
  // 16 bytes in a 64-bit build. A compiler that uses another representation, such as MSVC with its
  // single word for simple classes, stops here at compile time and does not produce meaningless
  // slot numbers.
  static_assert(sizeof(Member) == 2 * sizeof(void*));
  std::uintptr_t words[2];
  // The bytes are copied because a member pointer cannot be cast to an integer. words[0] receives
  // the function word; words[1] receives the adjustment, which plays no part in the slot number.
  std::memcpy(words, &member, sizeof member);
  // The low bit marks a virtual member; for a non-virtual one the word would be a plain code
  // address. EXPECT_EQ only records the failure, so the function still returns a number and the
  // remaining rows are still built.
  EXPECT_EQ(words[0] & 1u, 1u) << "not a virtual member";
  // Taking off the marker leaves a byte offset, and dividing by the pointer size gives the index.
  // In a 64-bit build the method in slot 4 has offset 32 and is stored as 33, so (33 - 1) / 8
  // gives 4.
  return static_cast<std::size_t>((words[0] - 1) / sizeof(void*));
}

// One row of the table. Both numbers count from QueryInterface as slot 0, and method is only the
// label printed when they differ.
struct Case {
  std::string method;
  std::size_t actual;
  std::size_t expected;
};

// Also the slot of an interface's first own method when it derives straight from IUnknown, so
// unknown + N reads as "after N methods beyond IUnknown's". Rows with a bare number, such as 4 or
// 7, already include these three.
constexpr std::size_t unknown = 3;  // QueryInterface, AddRef, Release

// No object is created and no method is called, so the test needs no WebView2 runtime. It sees
// positions only: a wrong parameter list in the right slot passes. A slot lost between two rows
// shows up in the later one, but a slip after an interface's last row changes nothing here, so add
// a row whenever the program starts to call another method.
TEST(WebView2Layout, EveryCalledMethodSitsInItsPublishedSlot) {
  // Derived interfaces continue their base's table. Controller4 begins after 33 methods and its
  // getter comes first, so put_AllowExternalDrop is 3 + 33 + 1 = 37. ICoreWebView2_13 adds a
  // single method at 3 + 102 = 105, which puts the first one of _14 at 106. Settings are getter
  // and setter pairs, so setters sit at odd distances from unknown: 1 for IsScriptEnabled, slot 4,
  // up to 15 for IsZoomControlEnabled, slot 18. Take expected values from the published interface
  // and never from a failing run, or the comparison proves nothing.
  const std::vector<Case> cases = {
      // ICoreWebView2Environment: its first two methods.
      {"Environment::CreateCoreWebView2Controller",
       slot_of(&wv2::ICoreWebView2Environment::CreateCoreWebView2Controller), unknown + 0},
      {"Environment::CreateWebResourceResponse", slot_of(&wv2::ICoreWebView2Environment::CreateWebResourceResponse),
       unknown + 1},
      // ICoreWebView2Controller: put_IsVisible is slot 4 counting IUnknown; it has 23 methods, so
      // Controller2 starts after a gap of 23, Controller3 of 25, Controller4 of 33.
      {"Controller::put_IsVisible", slot_of(&wv2::ICoreWebView2Controller::put_IsVisible), 4},
      {"Controller::put_Bounds", slot_of(&wv2::ICoreWebView2Controller::put_Bounds), unknown + 3},
      {"Controller::MoveFocus", slot_of(&wv2::ICoreWebView2Controller::MoveFocus), unknown + 9},
      {"Controller::Close", slot_of(&wv2::ICoreWebView2Controller::Close), unknown + 21},
      {"Controller::get_CoreWebView2", slot_of(&wv2::ICoreWebView2Controller::get_CoreWebView2), unknown + 22},
      {"Controller2::get_DefaultBackgroundColor",
       slot_of(&wv2::ICoreWebView2Controller2::get_DefaultBackgroundColor), unknown + 23},
      {"Controller3::get_RasterizationScale", slot_of(&wv2::ICoreWebView2Controller3::get_RasterizationScale),
       unknown + 25},
      {"Controller4::put_AllowExternalDrop", slot_of(&wv2::ICoreWebView2Controller4::put_AllowExternalDrop),
       unknown + 33 + 1},
      // ICoreWebView2: 58 methods; ICoreWebView2_13 starts after a gap of 102, _14 after 103.
      {"ICoreWebView2::get_Settings", slot_of(&wv2::ICoreWebView2::get_Settings), unknown + 0},
      {"ICoreWebView2::Navigate", slot_of(&wv2::ICoreWebView2::Navigate), unknown + 2},
      {"ICoreWebView2::add_NavigationStarting", slot_of(&wv2::ICoreWebView2::add_NavigationStarting), unknown + 4},
      {"ICoreWebView2::add_NavigationCompleted", slot_of(&wv2::ICoreWebView2::add_NavigationCompleted),
       unknown + 12},
      {"ICoreWebView2::add_FrameNavigationStarting", slot_of(&wv2::ICoreWebView2::add_FrameNavigationStarting),
       unknown + 14},
      {"ICoreWebView2::add_ProcessFailed", slot_of(&wv2::ICoreWebView2::add_ProcessFailed), unknown + 22},
      {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated",
       slot_of(&wv2::ICoreWebView2::AddScriptToExecuteOnDocumentCreated), unknown + 24},
      {"ICoreWebView2::Reload", slot_of(&wv2::ICoreWebView2::Reload), unknown + 28},
      {"ICoreWebView2::PostWebMessageAsJson", slot_of(&wv2::ICoreWebView2::PostWebMessageAsJson), unknown + 29},
      {"ICoreWebView2::add_WebMessageReceived", slot_of(&wv2::ICoreWebView2::add_WebMessageReceived), unknown + 31},
      {"ICoreWebView2::add_NewWindowRequested", slot_of(&wv2::ICoreWebView2::add_NewWindowRequested), unknown + 41},
      {"ICoreWebView2::add_WebResourceRequested", slot_of(&wv2::ICoreWebView2::add_WebResourceRequested),
       unknown + 52},
      {"ICoreWebView2::AddWebResourceRequestedFilter", slot_of(&wv2::ICoreWebView2::AddWebResourceRequestedFilter),
       unknown + 54},
      {"ICoreWebView2_2::add_WebResourceResponseReceived",
       slot_of(&wv2::ICoreWebView2_2::add_WebResourceResponseReceived), unknown + 58},
      {"ICoreWebView2_13::get_Profile", slot_of(&wv2::ICoreWebView2_13::get_Profile), unknown + 102},
      {"ICoreWebView2_14::add_ServerCertificateErrorDetected",
       slot_of(&wv2::ICoreWebView2_14::add_ServerCertificateErrorDetected), unknown + 103},
      // ICoreWebView2Settings: IsScriptEnabled is slots 3 and 4, IsWebMessageEnabled 5 and 6.
      {"Settings::put_IsScriptEnabled", slot_of(&wv2::ICoreWebView2Settings::put_IsScriptEnabled), 4},
      {"Settings::put_IsWebMessageEnabled", slot_of(&wv2::ICoreWebView2Settings::put_IsWebMessageEnabled), 6},
      {"Settings::put_AreDefaultScriptDialogsEnabled",
       slot_of(&wv2::ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled), unknown + 5},
      {"Settings::put_IsStatusBarEnabled", slot_of(&wv2::ICoreWebView2Settings::put_IsStatusBarEnabled), unknown + 7},
      {"Settings::put_AreDevToolsEnabled", slot_of(&wv2::ICoreWebView2Settings::put_AreDevToolsEnabled), unknown + 9},
      {"Settings::put_AreDefaultContextMenusEnabled",
       slot_of(&wv2::ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), unknown + 11},
      {"Settings::put_AreHostObjectsAllowed", slot_of(&wv2::ICoreWebView2Settings::put_AreHostObjectsAllowed),
       unknown + 13},
      {"Settings::put_IsZoomControlEnabled", slot_of(&wv2::ICoreWebView2Settings::put_IsZoomControlEnabled),
       unknown + 15},
      // Event arguments.
      {"ServerCertificateErrorDetectedEventArgs::get_RequestUri",
       slot_of(&wv2::ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_RequestUri), 4},
      {"ServerCertificateErrorDetectedEventArgs::get_ServerCertificate",
       slot_of(&wv2::ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_ServerCertificate), unknown + 2},
      {"ServerCertificateErrorDetectedEventArgs::put_Action",
       slot_of(&wv2::ICoreWebView2ServerCertificateErrorDetectedEventArgs::put_Action), 7},
      {"NavigationStartingEventArgs::put_Cancel", slot_of(&wv2::ICoreWebView2NavigationStartingEventArgs::put_Cancel),
       unknown + 5},
      {"NewWindowRequestedEventArgs::put_Handled",
       slot_of(&wv2::ICoreWebView2NewWindowRequestedEventArgs::put_Handled), unknown + 3},
      {"WebResourceRequestedEventArgs::put_Response",
       slot_of(&wv2::ICoreWebView2WebResourceRequestedEventArgs::put_Response), unknown + 2},
      {"NavigationStartingEventArgs::get_Uri", slot_of(&wv2::ICoreWebView2NavigationStartingEventArgs::get_Uri),
       unknown + 0},
      {"NavigationCompletedEventArgs::get_WebErrorStatus",
       slot_of(&wv2::ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus), unknown + 1},
      {"NewWindowRequestedEventArgs::get_Uri", slot_of(&wv2::ICoreWebView2NewWindowRequestedEventArgs::get_Uri),
       unknown + 0},
      {"ProcessFailedEventArgs::get_ProcessFailedKind",
       slot_of(&wv2::ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), unknown + 0},
      {"WebResourceRequestedEventArgs::get_Request",
       slot_of(&wv2::ICoreWebView2WebResourceRequestedEventArgs::get_Request), unknown + 0},
      {"WebResourceRequest::get_Uri", slot_of(&wv2::ICoreWebView2WebResourceRequest::get_Uri), unknown + 0},
      {"WebMessageReceivedEventArgs::get_Source", slot_of(&wv2::ICoreWebView2WebMessageReceivedEventArgs::get_Source),
       unknown + 0},
      {"WebMessageReceivedEventArgs::get_WebMessageAsJson",
       slot_of(&wv2::ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson), unknown + 1},
      {"WebMessageReceivedEventArgs::TryGetWebMessageAsString",
       slot_of(&wv2::ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), unknown + 2},
      {"Certificate::ToPemEncoding", slot_of(&wv2::ICoreWebView2Certificate::ToPemEncoding), unknown + 6},
      // Every callback has exactly one method after IUnknown's.
      {"WebMessageReceivedEventHandler::Invoke", slot_of(&wv2::ICoreWebView2WebMessageReceivedEventHandler::Invoke),
       unknown},
  };
  // Every row is compared even after a mismatch, and the pattern helps to find the cause. If all
  // later rows of one interface are off by the same amount, a declaration was lost or added just
  // before the first of them; a single wrong row points to methods in the wrong order.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.method;
}

}  // namespace
