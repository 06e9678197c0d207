/*
 * Runs the program's UI thread: it owns the main window, the web view inside it, the tray icon and
 * a message-only window that brings posted tasks and exit requests into the loop. init() has to
 * come first, as it enters the COM apartment and makes that message-only window; run() then calls
 * its ready function, pumps messages until an exit code arrives and tears everything down. Window
 * events reach the web view through lambdas that check web_view_, which is null until a view has
 * started. The first failure recorded by fail() makes run() return 1 whatever exit code the loop
 * ended with.
 */
#include "shell/win32/win32_desktop_shell.h"

#include <cstring>

#include <windows.h>
// Needs <windows.h> before it.
#include <objbase.h>

#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_window_class.h"

namespace zelvo::win32 {
namespace {

constexpr wchar_t kPostClassName[] = L"ZelvoVpnLoopWindow";
constexpr UINT kRunTasks = WM_APP + 1;
constexpr UINT kEndLoop = WM_APP + 2;  // wParam: the exit code

// The result has no trailing separator: C:\app\x.exe gives C:\app, and a bare file name gives an
// empty string.
std::wstring folder_of(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

}  // namespace

Win32DesktopShell::Win32DesktopShell(shell::AppInfo app, ShellOptions options)
    : app_(app), options_(std::move(options)) {}

Win32DesktopShell::~Win32DesktopShell() {
  // The view has to release its COM objects before CoUninitialize. After run() this is a second
  // teardown, which finds the pointers already empty.
  tear_down();
  if (post_window_) DestroyWindow(post_window_);
  if (com_initialised_) CoUninitialize();
}

Result<void> Win32DesktopShell::init() {
  // WebView2 and the shell's URL opener want a single-threaded apartment on the UI thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE, for a thread already in such an apartment, counts as success and needs its own
  // CoUninitialize. A thread already in a multithreaded apartment gets a failure, which must not
  // be balanced.
  com_initialised_ = SUCCEEDED(com);
  if (!register_window_class(kPostClassName, &post_window_procedure)) {
    return failure("RegisterClassEx failed: " + system_error_text(GetLastError()));
  }
  // HWND_MESSAGE makes a window that is never visible and gets no broadcasts. `this` travels as
  // the creation parameter, which the procedure receives through the lparam of WM_NCCREATE.
  post_window_ =
      CreateWindowExW(0, kPostClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
  if (!post_window_) return failure("CreateWindowEx failed: " + system_error_text(GetLastError()));
  return success();
}

LRESULT CALLBACK Win32DesktopShell::post_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = window_owner<Win32DesktopShell>(window, message, lparam);
  if (self && message == kRunTasks) {
    self->run_posted_tasks();
    return 0;
  }
  if (message == kEndLoop) {
    PostQuitMessage(static_cast<int>(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32DesktopShell::post(std::function<void()> task) {
  {
    const std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  // One wake-up per task is more than needed but never too few; the queue is drained whole.
  if (post_window_) PostMessageW(post_window_, kRunTasks, 0, 0);
}

// Tasks run outside the lock, so a task may itself call post(); what it adds goes into the emptied
// queue and gets its own wake-up. When two tasks are posted before the first wake-up is handled,
// that one runs both in order and the second finds nothing to do.
void Win32DesktopShell::run_posted_tasks() {
  std::deque<std::function<void()>> ready;
  {
    const std::lock_guard lock(tasks_mutex_);
    ready.swap(tasks_);
  }
  for (auto& task : ready) task();
}

// PostQuitMessage acts on the calling thread's queue, so the request goes through the message-only
// window, whose procedure runs on the loop's thread.
void Win32DesktopShell::request_exit(int code) {
  if (post_window_) PostMessageW(post_window_, kEndLoop, static_cast<WPARAM>(code), 0);
}

// The first reason is kept, since later failures are often only its consequences. An exit request
// with 0 that gets in first, say from the window being destroyed, doesn't hide it.
void Win32DesktopShell::fail(std::string reason) {
  if (failure_) return;
  failure_ = failure(std::move(reason));
  request_exit(1);
}

shell::BridgeTransport Win32DesktopShell::bridge_transport() const {
  if (options_.without_web_view) return {"null", "null"};
  return web_view_bridge_transport();
}

shell::ProxyTakesEffect Win32DesktopShell::set_network_proxy(const std::string& proxy_url) {
  // Once the main window exists, its hooks have already been given the proxy, so a later one isn't
  // stored here.
  if (main_window_) return shell::ProxyTakesEffect::next_start;
  network_proxy_ = proxy_url;
  return shell::ProxyTakesEffect::now;
}

Result<void> Win32DesktopShell::create_main_window(const shell::WindowDeclaration& declaration,
                                                   shell::WebViewHooks hooks) {
  // The runtime and the pinned loader come first: without them there is no window to show.
  std::optional<WebView2Loader> loader;
  if (!options_.without_web_view) {
    const auto program = program_file_path();
    if (!program) return failure(program.error());
    auto prepared = prepare_webview2(folder_of(*program), options_.webview2_loader_sha256);
    if (!prepared) return prepared.failure();
    loader = *prepared;
  }

  // Must be set before hooks is moved into the web view below; the icon is likewise read while
  // hooks is still whole.
  hooks.network_proxy = network_proxy_;
  auto window = Win32MainWindow::create(declaration, hooks.window_icon_rgba_32);
  if (!window) return failure(window.error());
  main_window_ = std::move(*window);
  main_label_ = declaration.label;
  auto& events = main_window_->events();
  // Looks up the handler at the time of the close, so it may be set after the window is made. With
  // no handler nothing vetoes.
  events.close_vetoed = [this] { return close_handler_ && close_handler_(); };
  // The only window: when it is gone, the loop ends with 0.
  events.destroyed = [this] { request_exit(0); };
  events.resized = [this](const RECT& client) {
    if (web_view_) web_view_->resize_to(client);
  };
  events.visibility_changed = [this](bool visible) {
    if (web_view_) web_view_->set_visible(visible);
  };
  events.focused = [this] {
    if (web_view_) web_view_->move_focus();
  };
  events.moved = [this] {
    if (web_view_) web_view_->parent_moved();
  };
  // Without a view there is nothing to let go, so the answer is true at once.
  events.unload_due = [this] { return !web_view_ || web_view_->unload(); };

  if (loader) {
    // The first load ends after this function has already returned success, so its failure can't
    // be returned and goes to fail(), which ends the loop.
    auto view =
        start_web_view(main_window_->handle(), declaration, std::move(hooks), *loader, [this](Result<void> first_load) {
          if (!first_load) fail(first_load.error());
        });
    if (!view) return failure(view.error());
    web_view_ = std::move(*view);
    // Size changes before this point found no web_view_, so the current client area is passed on
    // once by hand.
    RECT client{};
    GetClientRect(main_window_->handle(), &client);
    web_view_->resize_to(client);
  }
  // A window made hidden (a quiet start) counts from now; a shown one once it is hidden.
  main_window_->set_unloading(unloading_);
  // Shown last, so that the visibility change finds the events connected and the view in place.
  if (declaration.visible) main_window_->show();
  return success();
}

void Win32DesktopShell::set_web_view_unloading(shell::WebViewUnloading unloading) {
  // Kept even when there is no window yet; create_main_window applies it.
  unloading_ = unloading;
  if (main_window_) main_window_->set_unloading(unloading);
}

void Win32DesktopShell::on_main_window_close(std::function<bool()> handler) { close_handler_ = std::move(handler); }

std::optional<shell::WindowRoom> Win32DesktopShell::main_window_room() {
  // The point (0, 0) always lies on the primary monitor.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return std::nullopt;
  const UINT dpi = GetDpiForSystem();
  if (dpi == 0) return std::nullopt;
  // Scales physical pixels to 96 dpi: at 144 dpi, a work area 2880 pixels wide becomes 2880 * 96 /
  // 144 = 1920.
  const auto logical = [dpi](LONG physical) {
    return MulDiv(physical, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
  };
  // Growing an empty rectangle leaves only the borders and caption: left and top turn negative, so
  // the differences below give the frame's total width and height.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return shell::WindowRoom{
      .work_area = {logical(info.rcWork.right - info.rcWork.left), logical(info.rcWork.bottom - info.rcWork.top)},
      .frame = {logical(frame.right - frame.left), logical(frame.bottom - frame.top)},
  };
}

Result<void> Win32DesktopShell::add_tray(shell::TrayDeclaration tray) {
  auto added = Win32Tray::add(std::move(tray));
  if (!added) return failure(added.error());
  tray_ = std::move(*added);
  return success();
}

void Win32DesktopShell::update_tray(std::string tooltip, std::vector<shell::TrayMenuItem> items) {
  if (tray_) tray_->update(std::move(tooltip), std::move(items));
}

Result<void> Win32DesktopShell::copy_text(const std::string& text) {
  const std::wstring wide = to_wide(text);
  // Clipboard text must end in a NUL, so "abc" takes (3 + 1) * 2 = 8 bytes.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  // SetClipboardData requires movable memory, hence the lock to get a pointer for the copy.
  OwnedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return failure("GlobalAlloc failed: " + system_error_text(GetLastError()));
  void* target = GlobalLock(memory.get());
  if (!target) return failure("GlobalLock failed: " + system_error_text(GetLastError()));
  std::memcpy(target, wide.c_str(), bytes);
  GlobalUnlock(memory.get());
  if (!OpenClipboard(post_window_)) return failure("OpenClipboard failed: " + system_error_text(GetLastError()));
  // Besides clearing the old contents, this makes post_window_ the clipboard's owner, which
  // SetClipboardData needs.
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr;
  // Read before CloseClipboard can overwrite it.
  const DWORD error = GetLastError();
  CloseClipboard();
  if (!placed) return failure("SetClipboardData failed: " + system_error_text(error));
  // The clipboard owns the memory now.
  memory.release();
  return success();
}

Result<void> Win32DesktopShell::notify(const std::string& title, const std::string& body,
                                       std::function<void()> on_click) {
  if (!tray_) return failure("the notification area has no icon of this program");
  return tray_->show_balloon(title, body, std::move(on_click));
}

int Win32DesktopShell::run(std::function<Result<void>()> ready) {
  // Runs before any message is fetched, so whatever it posts waits for the loop. If it fails, the
  // parts it has already made are torn down and the loop never starts.
  if (auto started = ready(); !started) {
    failure_ = started.failure();
    tear_down();
    return 1;
  }
  MSG message{};
  int exit_code = 0;
  while (true) {
    // Three outcomes, so the result can't be used as a plain bool: 0 is WM_QUIT with the exit code
    // in wParam, -1 an error, anything else a message to dispatch.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      exit_code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      fail("GetMessage failed: " + system_error_text(GetLastError()));
      exit_code = 1;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  tear_down();
  return failure_ ? 1 : exit_code;
}

void Win32DesktopShell::tear_down() {
  tray_.reset();  // the icon leaves the notification area
  // The view goes before the window that is its parent, so its control is closed while that window
  // still exists.
  web_view_.reset();
  main_window_.reset();
}

shell::Window* Win32DesktopShell::find_window(const std::string& label) {
  // The Win32MainWindow object stays until tear_down(), so its handle is checked too, in case the
  // system window is already gone.
  if (!main_window_ || !main_window_->handle() || label != main_label_) return nullptr;
  return main_window_.get();
}

bool Win32DesktopShell::ask_yes_no(const std::string& text) {
  // Yes is the default button. Any result but IDYES counts as no, including the 0 of a box that
  // couldn't be shown.
  return MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(app_.name).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

// Gives the ISO 639 code of the user's display language, such as "de", without a region, or an
// empty string when the lookup fails.
std::string Win32DesktopShell::user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (GetLocaleInfoW(language, LOCALE_SISO639LANGNAME, name, LOCALE_NAME_MAX_LENGTH) == 0) return {};
  return to_utf8(name);
}

void Win32DesktopShell::show_error(const std::string& text) {
  // With no owner window, this also works before the main window exists; the call blocks until the
  // box is closed.
  MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(app_.name).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace zelvo::win32
