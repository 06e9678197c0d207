/*
 * Implements the WebView2 options interface as a reference-counted COM object and builds the proxy
 * argument it can carry. The arguments are moved in on creation, and the string setters can
 * replace them later. Each string getter gives out a fresh copy, so callers never hold a pointer
 * into the object's own strings.
 */
#include "shell/win32/webview2_environment_options.h"

#include <cstring>
#include <utility>

#include "shell/win32/com_object.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32::wv2 {
namespace {

// A copy the caller frees with CoTaskMemFree, as COM's string properties are handed out.
HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
  if (!value) return E_POINTER;
  // The extra character is the terminator: with two-byte wchar_t, "abc" takes (3 + 1) * 2 = 8
  // bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*value) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return hand_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A std::wstring must not be assigned from a null pointer, so null is stored as empty text.
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return hand_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return hand_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  // The value is accepted but not kept; the getter answers FALSE whatever was put.
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  // Private, so outside code cannot delete the object directly or place it on the stack; its
  // lifetime follows the reference count.
  ~EnvironmentOptions() override = default;

  std::wstring arguments_;
  std::wstring language_;
  // The runtime version the pinned SDK was made for (from its options header, by the build).
  std::wstring target_version_ = ZELVO_WEBVIEW2_TARGET_VERSION;
};

}  // namespace

std::wstring browser_arguments_for_proxy(const std::string& proxy_url) {
  // Without this return, an empty URL would yield a bare "--proxy-server=" switch.
  if (proxy_url.empty()) return {};
  return L"--proxy-server=" + to_wide(proxy_url);
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(browser_arguments)));
}

}  // namespace zelvo::win32::wv2
