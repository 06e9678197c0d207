/*
 * Creates the program's main window and turns its messages into calls on the events_ callbacks and
 * the unload timer. create() builds the window hidden, then the timer and the icons; from then on
 * window_procedure passes messages to handle_message. The handle window_ doubles as the sign of
 * life: it is null until creation returns and again from WM_DESTROY on, and the methods that act
 * on the window do nothing while it is null. Sizes are declared in logical pixels and converted
 * with the DPI in force.
 */
#include "shell/win32/win32_main_window.h"

#include <cstdint>

#include "shell/win32/win32_text.h"
#include "shell/win32/win32_window_class.h"

namespace zelvo::win32 {
namespace {

constexpr wchar_t kClassName[] = L"ZelvoVpnMainWindow";
constexpr UINT kLogicalDpi = USER_DEFAULT_SCREEN_DPI;
constexpr UINT_PTR kUnloadTimerId = 1;

// Logical to physical pixels, rounded to nearest: 800 at 144 DPI gives 800 * 144 / 96 = 1200.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), kLogicalDpi); }

// The outer size of a window whose client area is `width` x `height` physical pixels.
SIZE outer_for_client(int width, int height, DWORD style, UINT dpi) {
  RECT rect{0, 0, width, height};
  AdjustWindowRectExForDpi(&rect, style, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

Result<std::unique_ptr<Win32MainWindow>> Win32MainWindow::create(const shell::WindowDeclaration& declaration,
                                                                 std::span<const unsigned char> icon_rgba_32) {
  if (!register_window_class(kClassName, &window_procedure)) {
    return failure("RegisterClassEx failed: " + system_error_text(GetLastError()));
  }
  std::unique_ptr<Win32MainWindow> self(new Win32MainWindow());
  self->min_width_ = declaration.min_width;
  self->min_height_ = declaration.min_height;
  const std::uint32_t rgb = declaration.background_rgb;
  // COLORREF keeps red in the low byte, so the 0xRRGGBB value is taken apart: 0x112233 becomes
  // 0x00332211.
  self->background_ = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  self->style_ = WS_OVERLAPPEDWINDOW;
  // Without the sizing border and the maximize box the user can neither drag the edges nor
  // maximize.
  if (!declaration.resizable) self->style_ &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);

  // Sized and centred for the system DPI here; WM_DPICHANGED corrects it on a monitor with another.
  const UINT dpi = GetDpiForSystem();
  const SIZE outer =
      outer_for_client(scaled(declaration.width, dpi), scaled(declaration.height, dpi), self->style_, dpi);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Half of the free space goes on each side: a 1200 pixel wide window in a work area from 0 to
  // 1920 starts at 360. One wider than the work area starts left of it.
  const int x = work.left + (work.right - work.left - outer.cx) / 2;
  const int y = work.top + (work.bottom - work.top - outer.cy) / 2;

  // The style lacks WS_VISIBLE, so the window stays hidden until show(). The object's pointer
  // travels as the creation parameter, which ties the window to it.
  self->window_ = CreateWindowExW(0, kClassName, to_wide(declaration.title).c_str(), self->style_, x, y, outer.cx,
                                  outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), self.get());
  if (!self->window_) return failure("CreateWindowEx failed: " + system_error_text(GetLastError()));
  // Needs the handle, and must exist before the first show, because WM_SHOWWINDOW uses the timer
  // without a null check.
  self->unload_timer_ = std::make_unique<HiddenUnloadTimer>(self->window_, kUnloadTimerId);

  // The program's icon group at the sizes the system asks for, else the built-in 32 x 32 image.
  self->big_icon_ = program_icon(GetSystemMetrics(SM_CXICON));
  self->small_icon_ = program_icon(GetSystemMetrics(SM_CXSMICON));
  if (!self->big_icon_.get()) self->big_icon_ = icon_from_rgba_32(icon_rgba_32);
  if (!self->small_icon_.get()) self->small_icon_ = icon_from_rgba_32(icon_rgba_32);
  // WM_SETICON does not pass ownership to the window, so the icons stay in members for as long as
  // it may draw them.
  if (self->big_icon_.get())
    SendMessageW(self->window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->big_icon_.get()));
  if (self->small_icon_.get())
    SendMessageW(self->window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->small_icon_.get()));
  return self;
}

Win32MainWindow::~Win32MainWindow() {
  if (window_) {
    // Callbacks are dropped first, so destroying the window from here does not report `destroyed`
    // or call into the owner in any other way.
    events_ = {};
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK Win32MainWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = window_owner<Win32MainWindow>(window, message, lparam);
  // Messages of the creation itself arrive before the window's handle is known here.
  if (!self || !self->window_) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT Win32MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // The declared minimum is for the client area, while Windows wants the outer size, so the
    // frame is added at the window's current DPI.
    case WM_GETMINMAXINFO: {
      const UINT current = dpi();
      const SIZE minimum = outer_for_client(scaled(min_width_, current), scaled(min_height_, current), style_, current);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Windows passes a rectangle already scaled for the new DPI; taking it resizes the window,
      // and the WM_SIZE that follows passes the new client area on.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      // A minimized window has an empty client area, so `resized` is skipped and the view keeps
      // its last bounds. The unload timer is not started either.
      if (wparam == SIZE_MINIMIZED) {
        if (events_.visibility_changed) events_.visibility_changed(false);
        return 0;
      }
      RECT client{};
      GetClientRect(window_, &client);
      if (events_.resized) events_.resized(client);
      // Restored from the taskbar; a hidden window resized (a DPI change) stays hidden.
      if (IsWindowVisible(window_) && events_.visibility_changed) events_.visibility_changed(true);
      return 0;
    }
    case WM_SHOWWINDOW:
      if (wparam) {
        unload_timer_->shown();
      } else if (lparam == 0) {  // hidden by ShowWindow, not by an owner or another window's zoom
        unload_timer_->hidden();
      }
      if (events_.visibility_changed) events_.visibility_changed(wparam != FALSE);
      break;
    case WM_TIMER:
      if (wparam != unload_timer_->timer_id()) break;
      // The order matters: due() stops the repeating timer and checks that the window is still
      // hidden, and only then is the owner asked. If unload_due returns false, the timer is armed
      // again for a retry.
      if (unload_timer_->due() && events_.unload_due && !events_.unload_due()) unload_timer_->not_yet();
      return 0;
    case WM_ERASEBKGND: {
      // Until the web view covers the client area it shows the page's background, not the system's.
      RECT client{};
      GetClientRect(window_, &client);
      const HDC context = reinterpret_cast<HDC>(wparam);
      SetDCBrushColor(context, background_);
      FillRect(context, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      // Nonzero tells Windows that the background is already erased.
      return 1;
    }
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_ACTIVATE:
      // Activated (also when shown again from the tray): keys go back to the page.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && events_.focused) events_.focused();
      break;
    case WM_MOVE:
    case WM_MOVING:
      if (events_.moved) events_.moved();
      break;
    case WM_CLOSE:
      // A true answer keeps the window open. Otherwise DestroyWindow sends WM_DESTROY before it
      // returns.
      if (events_.close_vetoed && events_.close_vetoed()) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      // The timer goes first, while the handle it must be killed on is still valid. The callback
      // is copied because events_ is cleared before the call, and window_ is null by then, so code
      // run from the callback finds the window gone and later messages get default handling.
      unload_timer_.reset();
      const auto destroyed = events_.destroyed;
      window_ = nullptr;
      events_ = {};
      if (destroyed) destroyed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

// Falls back to 96 when there is no window, which makes scale_factor() 1.0.
UINT Win32MainWindow::dpi() const {
  const UINT value = window_ ? GetDpiForWindow(window_) : 0;
  return value ? value : kLogicalDpi;
}

void Win32MainWindow::set_unloading(shell::WebViewUnloading delays) {
  if (unload_timer_) unload_timer_->set_delays(delays);
}

void Win32MainWindow::unminimize() {
  if (window_ && IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
}

void Win32MainWindow::show() {
  if (window_) ShowWindow(window_, SW_SHOW);
}

void Win32MainWindow::present() {
  if (!window_) return;
  // Windows may refuse the foreground to a process the user is not working with; it then flashes
  // the taskbar button, which is all that can be asked for.
  SetForegroundWindow(window_);
  // Gives the window keyboard focus; the resulting WM_SETFOCUS passes it on through
  // events_.focused.
  SetFocus(window_);
}

void Win32MainWindow::hide() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

void Win32MainWindow::minimize() {
  if (window_) ShowWindow(window_, SW_SHOWMINNOACTIVE);
}

void Win32MainWindow::toggle_maximize() {
  if (window_) ShowWindow(window_, IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE);
}

std::string Win32MainWindow::title() const {
  if (!window_) return {};
  // One character more than the length, for the terminator GetWindowTextW writes; its return value
  // leaves that out, so the resize cuts it off again.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
  return to_utf8(text);
}

shell::Size Win32MainWindow::inner_size() const {
  // Stays zero if the call fails, so a destroyed window reports 0 x 0.
  RECT client{};
  GetClientRect(window_, &client);
  return {client.right - client.left, client.bottom - client.top};
}

shell::Size Win32MainWindow::outer_size() const {
  RECT outer{};
  GetWindowRect(window_, &outer);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

shell::Position Win32MainWindow::inner_position() const {
  // The client area's top left corner, converted to screen coordinates, so it lies inside the
  // frame and the title bar.
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  return {origin.x, origin.y};
}

shell::Position Win32MainWindow::outer_position() const {
  RECT outer{};
  GetWindowRect(window_, &outer);
  return {outer.left, outer.top};
}

// 144 DPI gives 144 / 96 = 1.5.
double Win32MainWindow::scale_factor() const { return static_cast<double>(dpi()) / kLogicalDpi; }

std::string Win32MainWindow::theme() const {
  // Starts at 1, so a missing registry value reads as the light theme.
  DWORD light = 1;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light ? "light" : "dark";
}

}  // namespace zelvo::win32
