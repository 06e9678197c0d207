#include "shell/win32/win32_single_instance.h"

#include "shell/instance_copy_data.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_window_class.h"

namespace zelvo::win32 {

NamedMutexInstanceGuard::NamedMutexInstanceGuard(const std::string& identifier)
    : mutex_name_(to_wide(identifier + "-sim")),
      class_name_(to_wide(identifier + "-sic")),
      window_title_(to_wide(identifier + "-siw")) {}

NamedMutexInstanceGuard::~NamedMutexInstanceGuard() {
  if (window_) DestroyWindow(window_);
  if (class_registered_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

shell::SingleInstanceGuard::Role NamedMutexInstanceGuard::acquire(std::string_view payload, HandOver on_hand_over) {
  mutex_ = CreateMutexW(nullptr, TRUE, mutex_name_.c_str());
  const DWORD created = GetLastError();
  if (!mutex_) return Role::RunAnyway;  // the name belongs to another kind of object: no guard
  if (created == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
    const HWND first = FindWindowW(class_name_.c_str(), window_title_.c_str());
    // The first instance is still starting or already ending: run beside it.
    if (!first) return Role::RunAnyway;
    COPYDATASTRUCT data{};
    data.dwData = shell::kInstanceMessageTag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    // Returns once the first instance has handled it; a window that ended meanwhile changes nothing.
    SendMessageW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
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
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zelvo::win32
