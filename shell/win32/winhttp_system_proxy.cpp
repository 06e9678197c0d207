/*
 * Finds the proxy for a URL from the current user's Windows settings. The settings come from
 * WinHTTP, or from the registry when WinHTTP fails or names neither a script nor a proxy. A script
 * is asked first, and its answer or its failure is final; the manual proxy and its bypass list
 * count only when there was no script to ask. An empty string as the result means that no proxy is
 * to be used. Nothing is cached, so each lookup reads the settings again.
 */
#include "shell/win32/winhttp_system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <optional>

#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/winhttp_proxy_list.h"

namespace zelvo::win32 {
namespace {

std::string text_of(const wchar_t* text) { return text ? to_utf8(text) : std::string(); }

// The user's settings: the strings are the caller's, released with GlobalFree.
struct UserSettings {
  bool auto_detect = false;
  std::string auto_config_url, proxy, bypass;
};

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Asks for the size first, then for the text. A missing value, one of another type, or one that
// outgrew the buffer between the two calls reads as empty.
std::string registry_text(const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS)
    return {};
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS)
    return {};
  // The size counts the terminating null: "a:80" takes 10 bytes, so 5 characters, and is cut to 4
  // here.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return to_utf8(text);
}

// The values the settings dialog writes (ProxyEnable, ProxyServer, ProxyOverride, AutoConfigURL), for
// a system whose WinHTTP reads none of them from its connection settings.
UserSettings read_registry_values() {
  UserSettings settings;
  DWORD enabled = 0, bytes = sizeof enabled;
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &bytes) ==
          ERROR_SUCCESS &&
      enabled != 0) {
    settings.proxy = registry_text(L"ProxyServer");
    settings.bypass = registry_text(L"ProxyOverride");
  }
  // Read even when ProxyEnable is off, since that value governs only the manual proxy.
  settings.auto_config_url = registry_text(L"AutoConfigURL");
  return settings;
}

UserSettings read_user_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return read_registry_values();
  // These owners free the strings when the function returns, by which time the settings hold their
  // own copies.
  const OwnedGlobal auto_config(config.lpszAutoConfigUrl), proxy(config.lpszProxy), bypass(config.lpszProxyBypass);
  UserSettings settings{config.fAutoDetect != FALSE, text_of(config.lpszAutoConfigUrl), text_of(config.lpszProxy),
                        text_of(config.lpszProxyBypass)};
  if (settings.auto_config_url.empty() && settings.proxy.empty()) {
    UserSettings values = read_registry_values();
    // The registry reader leaves this flag false, so what WinHTTP reported has to be carried over.
    values.auto_detect = settings.auto_detect;
    return values;
  }
  return settings;
}

// What a script (named, or found by auto-detection) says for `url`; nothing when there is no answer.
std::optional<Result<std::string>> ask_script(const UserSettings& settings, const std::string& url) {
  if (!settings.auto_detect && settings.auto_config_url.empty()) return std::nullopt;
  const OwnedWinHttp session(
      WinHttpOpen(L"Zelvo VPN", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failure("proxy lookup: " + system_error_text(GetLastError()));
  const std::wstring script = to_wide(settings.auto_config_url);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  // A named script takes precedence; auto-detection is tried only without one.
  if (!script.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  const std::wstring target = to_wide(url);
  if (!WinHttpGetProxyForUrl(session.get(), target.c_str(), &options, &info)) {
    const DWORD code = GetLastError();
    // No script found by auto-detection: the manual settings (if any) decide.
    if (code == ERROR_WINHTTP_AUTODETECTION_FAILED && script.empty()) return std::nullopt;
    return failure("proxy script: " + system_error_text(code));
  }
  const OwnedGlobal proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
  // An answer without a named proxy is still an answer: the empty string, unlike nullopt, keeps
  // the manual settings from being used.
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !info.lpszProxy) return std::string();
  const std::optional<std::string> chosen = proxy_url_from_list(text_of(info.lpszProxy));
  return chosen ? *chosen : std::string();
}

}  // namespace

Result<std::string> WinHttpSystemProxy::proxy_for_url(const std::string& url) {
  const UserSettings settings = read_user_settings();
  // The outer optional tells whether a script decided at all; the result inside it may be a proxy,
  // an empty string or a failure, and is passed on as it is.
  if (std::optional<Result<std::string>> scripted = ask_script(settings, url)) return *scripted;
  if (settings.proxy.empty() || bypassed(settings.bypass, url_host(url))) return std::string();
  const std::optional<std::string> chosen = proxy_url_from_list(settings.proxy);
  return chosen ? *chosen : std::string();
}

}  // namespace zelvo::win32
