// Stands in for WebView2Loader.dll in the loader tests: exports the one entry point the
// program looks up and answers with a recognisable code instead of creating anything.
#include <windows.h>

#define FAKE_LOADER_ANSWER ((HRESULT)0x2A0B0C0DL)

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, void* options, void* handler) {
  (void)browser_folder;
  (void)user_data_folder;
  (void)options;
  (void)handler;
  return FAKE_LOADER_ANSWER;
}
