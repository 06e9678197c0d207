/*
 * Puts an icon in the notification area and turns its callbacks into pointer events, menu choices
 * and balloon clicks. The hidden window is the link: the icon's messages reach its window
 * procedure, which finds the tray object and lets on_icon_message call the declaration's handlers.
 * Menu, tooltip and a re-added icon are built from declaration_, so update changes that as well as
 * what is on screen. The window has to exist before the icon is added and is destroyed after the
 * icon is removed.
 */
#include "shell/win32/win32_tray.h"

#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include "shell/win32/win32_text.h"
#include "shell/win32/win32_window_class.h"

namespace zelvo::win32 {
namespace {

constexpr wchar_t kClassName[] = L"ZelvoVpnTrayWindow";
constexpr UINT kIconMessage = kTrayIconMessage;
constexpr UINT kIconId = kTrayIconId;

// Copies UTF-8 text into a fixed wide field, cut to fit with its terminating NUL.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::string& text) {
  const std::wstring whole = to_wide(text);
  const std::wstring_view wide = wide_prefix(whole, N - 1);  // a cut keeps surrogate pairs whole
  wide.copy(field, wide.size());
  field[wide.size()] = L'\0';
}

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  // The window and the id together identify the icon, so adding, changing and deleting it must use
  // the same pair.
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

}  // namespace

Result<std::unique_ptr<Win32Tray>> Win32Tray::add(shell::TrayDeclaration declaration) {
  // From here an early return destroys self, and the destructor skips a window or menu that was
  // not made yet.
  std::unique_ptr<Win32Tray> self(new Win32Tray(std::move(declaration)));
  if (!self->build_menu()) return failure("CreatePopupMenu failed: " + system_error_text(GetLastError()));
  self->icon_ = icon_from_rgba_32(self->declaration_.icon_rgba_32);
  if (!self->icon_.get()) return failure("the tray icon image could not be made");

  if (!register_window_class(kClassName, &window_procedure)) {
    return failure("RegisterClassEx failed: " + system_error_text(GetLastError()));
  }
  self->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // The object's address goes along as the creation parameter for the window procedure, so the
  // tray must stay at that address while the window lives.
  self->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, to_wide(self->declaration_.tooltip).c_str(), WS_POPUP,
                                  0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), self.get());
  if (!self->window_) return failure("CreateWindowEx failed: " + system_error_text(GetLastError()));
  if (!self->add_icon()) return failure("Shell_NotifyIcon failed: the notification area refused the icon");
  return self;
}

Win32Tray::~Win32Tray() {
  if (window_) {
    NOTIFYICONDATAW data = icon_data(window_);
    Shell_NotifyIconW(NIM_DELETE, &data);
    // DestroyWindow sends further messages to the window procedure, so the link to this
    // half-destroyed object is cut first.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (menu_) DestroyMenu(menu_);
}

bool Win32Tray::build_menu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return false;
  UINT command = 1;  // item i has the command i + 1: 0 means "nothing chosen"
  for (const auto& item : declaration_.items) {
    if (!AppendMenuW(menu, MF_STRING, command++, to_wide(item.text).c_str())) {
      // DestroyMenu may overwrite the last error, which add reports, so the code from AppendMenuW
      // is kept across it.
      const DWORD error = GetLastError();
      DestroyMenu(menu);
      SetLastError(error);
      return false;
    }
  }
  if (menu_) DestroyMenu(menu_);
  menu_ = menu;
  return true;
}

void Win32Tray::update(std::string tooltip, std::vector<shell::TrayMenuItem> items) {
  declaration_.items = std::move(items);
  build_menu();  // on failure the old menu stays
  declaration_.tooltip = std::move(tooltip);
  NOTIFYICONDATAW data = icon_data(window_);
  data.uFlags = NIF_TIP;
  copy_field(data.szTip, declaration_.tooltip);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

Result<void> Win32Tray::show_balloon(const std::string& title, const std::string& body,
                                     std::function<void()> on_click) {
  NOTIFYICONDATAW data = icon_data(window_);
  data.uFlags = NIF_INFO;
  copy_field(data.szInfoTitle, title);
  copy_field(data.szInfo, body);
  data.dwInfoFlags = NIIF_INFO;
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return failure("Shell_NotifyIcon failed: the balloon was refused");
  // Stored only once the balloon is accepted, so a refused one leaves the earlier handler in
  // place.
  on_balloon_click_ = std::move(on_click);
  return success();
}

// Serves the first start and a restarted taskbar alike: the tooltip comes from declaration_, so a
// re-added icon shows the latest text from update.
bool Win32Tray::add_icon() {
  NOTIFYICONDATAW data = icon_data(window_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_.get();
  copy_field(data.szTip, declaration_.tooltip);
  return Shell_NotifyIconW(NIM_ADD, &data);
}

LRESULT CALLBACK Win32Tray::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = window_owner<Win32Tray>(window, message, lparam);
  if (self) {
    if (message == kIconMessage && wparam == kIconId) {
      self->on_icon_message(LOWORD(lparam));
      return 0;
    }
    // RegisterWindowMessageW gives 0 on failure, and 0 is also WM_NULL, which open_menu posts;
    // without the second test each such post would add the icon again.
    if (message == self->taskbar_created_ && message != 0) {
      self->add_icon();  // Explorer restarted: the old icon is gone
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Tray::on_icon_message(UINT mouse_message) {
  if (mouse_message == NIN_BALLOONUSERCLICK) {
    // The handler is moved out and the field cleared before the call, so a handler that shows
    // another balloon can store a new one without it being wiped afterwards.
    const std::function<void()> clicked = std::move(on_balloon_click_);
    on_balloon_click_ = nullptr;
    if (clicked) clicked();
    return;
  }
  if (mouse_message == NIN_BALLOONTIMEOUT || mouse_message == NIN_BALLOONHIDE) {
    on_balloon_click_ = nullptr;
    return;
  }
  using shell::TrayButton;
  using shell::TrayButtonState;
  using shell::TrayPointerKind;
  shell::TrayPointerEvent event;
  bool opens_menu = false;
  switch (mouse_message) {
    case WM_LBUTTONDOWN:
      event = {TrayPointerKind::Click, TrayButton::Left, TrayButtonState::Down};
      break;
    case WM_LBUTTONUP:
      event = {TrayPointerKind::Click, TrayButton::Left, TrayButtonState::Up};
      opens_menu = true;
      break;
    case WM_LBUTTONDBLCLK:
      event = {TrayPointerKind::DoubleClick, TrayButton::Left, TrayButtonState::Up};
      break;
    case WM_RBUTTONDOWN:
      event = {TrayPointerKind::Click, TrayButton::Right, TrayButtonState::Down};
      break;
    case WM_RBUTTONUP:
      event = {TrayPointerKind::Click, TrayButton::Right, TrayButtonState::Up};
      opens_menu = true;
      break;
    case WM_RBUTTONDBLCLK:
      event = {TrayPointerKind::DoubleClick, TrayButton::Right, TrayButtonState::Up};
      break;
    case WM_MBUTTONDOWN:
      event = {TrayPointerKind::Click, TrayButton::Middle, TrayButtonState::Down};
      break;
    case WM_MBUTTONUP:
      event = {TrayPointerKind::Click, TrayButton::Middle, TrayButtonState::Up};
      break;
    case WM_MBUTTONDBLCLK:
      event = {TrayPointerKind::DoubleClick, TrayButton::Middle, TrayButtonState::Up};
      break;
    case WM_MOUSEMOVE:
      event = {TrayPointerKind::Move, TrayButton::None, TrayButtonState::Up};
      break;
    default:
      return;
  }
  // The pointer handler runs first because open_menu does not return until the menu is closed.
  if (declaration_.on_pointer) declaration_.on_pointer(event);
  if (opens_menu) open_menu();
}

void Win32Tray::open_menu() {
  POINT at{};
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its owner is in the foreground.
  SetForegroundWindow(window_);
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, window_, nullptr));
  // The well-known companion of SetForegroundWindow for tray menus: an empty message makes the
  // window's queue turn once more, without which the next menu may close as soon as it opens.
  PostMessageW(window_, WM_NULL, 0, 0);
  // 0 means the menu was dismissed. With three items the commands are 1 to 3, so a chosen 2 picks
  // items[1].
  if (chosen == 0 || chosen > declaration_.items.size()) return;
  if (declaration_.on_menu_item) declaration_.on_menu_item(declaration_.items[chosen - 1].id);
}

}  // namespace zelvo::win32
