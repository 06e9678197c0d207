#include "shell/win32/win32_single_instance.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "shell/instance_copy_data.h"
#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_window_class.h"

namespace zelvo::win32 {
namespace {

// How long a second launch waits for the first instance to take its hand-over.
constexpr UINT hand_over_timeout_ms = 5000;

// The user a process runs as (its token's SID), as bytes; nothing when it cannot be read.
std::optional<std::vector<BYTE>> token_user_of(HANDLE process) {
  OwnedKernelHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return std::nullopt;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::optional<std::wstring> image_path_of(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return std::nullopt;
  path.resize(length);
  return path;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Empty when `window` belongs to a process that runs this same program as this same user;
// otherwise why the hand-over must not go there.
std::string reason_not_to_hand_over(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == 0) return "its window has no process";
  const OwnedKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return "its process cannot be inspected: " + system_error_text(GetLastError());
  const auto own_program = program_file_path();
  const auto their_program = image_path_of(process.get());
  if (!own_program || !their_program) return "its program cannot be read";
  if (!same_path(*own_program, *their_program)) return "it runs another program: " + to_utf8(*their_program);
  const auto own_user = token_user_of(GetCurrentProcess());
  const auto their_user = token_user_of(process.get());
  if (!own_user || !their_user) return "its user cannot be read";
  if (*own_user != *their_user) return "it runs as another user";
  return {};
}

}  // namespace

NamedMutexInstanceGuard::NamedMutexInstanceGuard(const std::string& identifier)
    : mutex_name_(to_wide(identifier + "-sim")),
      class_name_(to_wide(identifier + "-sic")),
      window_title_(to_wide(identifier + "-siw")) {}

NamedMutexInstanceGuard::~NamedMutexInstanceGuard() {
  if (window_) DestroyWindow(window_);
  if (class_registered_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_) ReleaseMutex(mutex_.get());
}

shell::SingleInstanceGuard::Role NamedMutexInstanceGuard::acquire(std::string_view payload, HandOver on_hand_over) {
  mutex_.reset(CreateMutexW(nullptr, TRUE, mutex_name_.c_str()));
  const DWORD created = GetLastError();
  if (!mutex_) return Role::RunAnyway;  // the name belongs to another kind of object: no guard
  if (created == ERROR_ALREADY_EXISTS) {
    mutex_.reset();
    const HWND first = FindWindowW(class_name_.c_str(), window_title_.c_str());
    // The first instance is still starting or already ending: run beside it.
    if (!first) return Role::RunAnyway;
    // The command line goes only to this program run by this user; anything else holding the
    // names is not told and this launch runs on its own.
    if (const std::string reason = reason_not_to_hand_over(first); !reason.empty()) {
      std::fprintf(stderr, "zelvo-vpn: not handing over to the window holding the instance name: %s\n", reason.c_str());
      return Role::RunAnyway;
    }
    COPYDATASTRUCT data{};
    data.dwData = shell::kInstanceMessageTag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    // Returns once the first instance has handled it, or gives up on one that is hung or slow; a
    // window that ended meanwhile changes nothing.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             hand_over_timeout_ms, &answer)) {
      const DWORD error = GetLastError();
      std::fprintf(stderr, "zelvo-vpn: the running instance did not take the hand-over (%s); starting on its own\n",
                   error == ERROR_TIMEOUT || error == 0 ? "no answer in time" : system_error_text(error).c_str());
      return Role::RunAnyway;
    }
    return Role::HandedOver;
  }

  on_hand_over_ = std::move(on_hand_over);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  class_registered_ = register_window_class(class_name_.c_str(), &window_procedure);
  window_ =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, class_name_.c_str(),
                      window_title_.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  // Visible so FindWindowW finds it, layered without attributes so nothing is drawn.
  if (window_) SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  return Role::First;
}

LRESULT CALLBACK NamedMutexInstanceGuard::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* guard = window_owner<NamedMutexInstanceGuard>(window, message, lparam);
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (guard && data && guard->on_hand_over_) {
      if (auto payload = shell::copy_data_payload(data->dwData, data->cbData, data->lpData))
        guard->on_hand_over_(std::move(*payload));
    }
    return TRUE;
  }
  // Only the guard itself ends its window (DestroyWindow needs no WM_CLOSE); a close request from
  // anyone else would free the instance name while this instance goes on.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zelvo::win32
