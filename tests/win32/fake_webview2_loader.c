// Stands in for WebView2Loader.dll in the loader and view tests: exports the two entry points the
// program looks up. GetAvailableCoreWebView2BrowserVersionString finds a runtime unless
// ZELVO_FAKE_LOADER_RUNTIME is "none" (then it answers as the real loader does without one).
// What CreateCoreWebView2EnvironmentWithOptions does depends on ZELVO_FAKE_LOADER_MODE at the time
// of the call:
//   unset     answers with a recognisable code and creates nothing;
//   "fail"    answers HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as the real loader does without a runtime;
//   "callback" calls the completion handler at once with E_ACCESSDENIED and no environment, as the
//             real loader does when the profile folder cannot be used, and answers S_OK.
#include <windows.h>

#include <objbase.h>
#include <string.h>

#define FAKE_LOADER_ANSWER ((HRESULT)0x2A0B0C0DL)

// The completion handler as C sees it: IUnknown's three slots, then Invoke.
typedef struct CompletionHandler CompletionHandler;
typedef struct {
  void* query_interface;
  void* add_ref;
  void* release;
  HRESULT(STDMETHODCALLTYPE* invoke)(CompletionHandler* self, HRESULT result, void* environment);
} CompletionHandlerTable;
struct CompletionHandler {
  const CompletionHandlerTable* table;
};

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder, void* options,
                                             CompletionHandler* handler) {
  (void)browser_folder;
  (void)user_data_folder;
  (void)options;
  char mode[16] = "";
  if (!GetEnvironmentVariableA("ZELVO_FAKE_LOADER_MODE", mode, sizeof mode)) return FAKE_LOADER_ANSWER;
  if (strcmp(mode, "fail") == 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (strcmp(mode, "callback") == 0 && handler) {
    handler->table->invoke(handler, E_ACCESSDENIED, NULL);
    return S_OK;
  }
  return FAKE_LOADER_ANSWER;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  (void)browser_folder;
  *version = NULL;
  char runtime[16] = "";
  if (GetEnvironmentVariableA("ZELVO_FAKE_LOADER_RUNTIME", runtime, sizeof runtime) && strcmp(runtime, "none") == 0)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  static const wchar_t found[] = L"131.0.2903.70";
  *version = (LPWSTR)CoTaskMemAlloc(sizeof found);
  if (!*version) return E_OUTOFMEMORY;
  memcpy(*version, found, sizeof found);
  return S_OK;
}
