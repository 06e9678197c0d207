// The plumbing every window of the backend shares: its class, registered once, and the object
// behind it, handed over at creation and found again in the window procedure.
#pragma once

#include <windows.h>

namespace zelvo::win32 {

// Registers a window class of this program; an existing one of that name counts as success.
bool register_window_class(const wchar_t* name, WNDPROC procedure);

// The object passed as the creation parameter of `window`; stored on WM_NCCREATE, null before that
// and after WM_NCDESTROY.
template <class Owner>
Owner* window_owner(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return owner;
}

}  // namespace zelvo::win32
