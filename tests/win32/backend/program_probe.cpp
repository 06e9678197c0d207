// Acts on the running zelvo-vpn.exe as a user would, for the program tests under Wine:
//   program_probe report-box SECONDS        finds the "Zelvo VPN" error box (#32770), prints its
//                                          text (UTF-8) and presses OK
//   program_probe wait-window CLASS TITLE SECONDS   waits until a top-level window exists
//   program_probe question-box SECONDS yes|no   finds the "Zelvo VPN" box, prints its text, a line
//                                          "buttons:" with the buttons it has (ok yes no), and
//                                          presses Yes or No
//   program_probe record-url FILE URL       appends URL and a line break to FILE (UTF-8): the
//                                          stand-in browser a test registers for https links
//   program_probe uninstall-page SECONDS tick|keep   on the uninstaller's window: prints the lines
//                                          "checkboxes: <n>", "checkbox: <text>", "fits: yes|no" (its
//                                          text within its width), "components: yes|no" (a tree of
//                                          components), ticks the box or not, presses Uninstall and,
//                                          once it is done, Close
//   program_probe tray-quit SECONDS         right-clicks the tray icon (its callback message) and
//                                          chooses the menu's second item with the keyboard
//   program_probe main-window SECONDS       waits for the main window and prints its state:
//                                          "<client width>x<client height> centred|off-centre visible|hidden"
//   program_probe close-main SECONDS        asks the main window to close (WM_CLOSE), then prints its state
//   program_probe instance-gone IDENTIFIER SECONDS   waits until no launcher holds its instance mutex
//   program_probe file-version PATH         prints the file's version block: "<FileVersion> <ProductVersion>
//                                          <fixed file version a.b.c.d>"
//   program_probe pose-as-first IDENTIFIER FILE SECONDS   another program holding the launcher's
//                                          instance names (mutex and window); writes every
//                                          WM_COPYDATA it gets to FILE; ends after SECONDS
//   program_probe hold-file PATH RELEASE    opens PATH sharing only reading (as a scanner may), prints
//                                          "held" and keeps it until the file RELEASE exists (at
//                                          most 120 s)
// Exit 0 when done, 1 when the time ran out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT kTrayIconMessage = WM_APP + 1;  // what the tray window asks the notification area for
constexpr UINT kTrayIconId = 1;

void print_utf8(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

template <class Find>
HWND wait_for(Find find, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (HWND window = find()) return window;
    Sleep(100);
  }
  return nullptr;
}

int report_box(int seconds) {
  const HWND box = wait_for([] { return FindWindowW(L"#32770", L"Zelvo VPN"); }, seconds);
  if (!box) return 1;
  Sleep(300);  // let the box finish laying out its text
  wchar_t text[8192] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 8192);
  print_utf8(text);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

int question_box(int seconds, bool yes) {
  const HWND box = wait_for([] { return FindWindowW(L"#32770", L"Zelvo VPN"); }, seconds);
  if (!box) return 1;
  Sleep(300);
  wchar_t text[8192] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 8192);
  std::wstring shown = std::wstring(text) + L"\nbuttons:";
  for (const auto& [id, name] : {std::pair{IDOK, L" ok"}, std::pair{IDYES, L" yes"}, std::pair{IDNO, L" no"}})
    if (GetDlgItem(box, id)) shown += name;
  print_utf8(shown + L"\n");
  PostMessageW(box, WM_COMMAND, yes ? IDYES : IDNO, 0);
  return 0;
}

int record_url(const wchar_t* file, const std::wstring& url) {
  const HANDLE record = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (record == INVALID_HANDLE_VALUE) return 1;
  const std::wstring line = url + L"\n";
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), length, nullptr, nullptr);
  DWORD written = 0;
  const BOOL wrote = WriteFile(record, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(record);
  return wrote ? 0 : 1;
}

struct UninstallPage {
  std::vector<HWND> checkboxes;
  bool components = false;
};

BOOL CALLBACK collect_control(HWND control, LPARAM data) {
  auto* page = reinterpret_cast<UninstallPage*>(data);
  wchar_t class_name[64] = {};
  GetClassNameW(control, class_name, 64);
  if (std::wstring(class_name) == L"SysTreeView32" && IsWindowVisible(control)) page->components = true;
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  if (std::wstring(class_name) == L"Button" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX && IsWindowVisible(control))
    page->checkboxes.push_back(control);
  return TRUE;
}

bool text_fits(HWND control) {
  wchar_t text[512] = {};
  GetWindowTextW(control, text, 512);
  RECT client{};
  GetClientRect(control, &client);
  const HDC dc = GetDC(control);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT needed{0, 0, client.right - GetSystemMetrics(SM_CXMENUCHECK) - 6, 0};
  DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return needed.bottom <= client.bottom;
}

int uninstall_page(int seconds, bool tick) {
  const auto find_page = [] {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          wchar_t title[256] = {};
          GetWindowTextW(window, title, 256);
          if (!IsWindowVisible(window) || std::wstring(title).find(L"Zelvo VPN") == std::wstring::npos) return TRUE;
          UninstallPage page;
          EnumChildWindows(window, collect_control, reinterpret_cast<LPARAM>(&page));
          if (page.checkboxes.empty() && !page.components) return TRUE;
          *reinterpret_cast<HWND*>(data) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  const HWND window = wait_for(find_page, seconds);
  if (!window) return 1;
  Sleep(300);
  UninstallPage page;
  EnumChildWindows(window, collect_control, reinterpret_cast<LPARAM>(&page));
  std::wstring report = L"checkboxes: " + std::to_wstring(page.checkboxes.size()) + L"\n";
  for (const HWND box : page.checkboxes) {
    wchar_t text[512] = {};
    GetWindowTextW(box, text, 512);
    report += L"checkbox: " + std::wstring(text) + L"\nfits: " + (text_fits(box) ? L"yes" : L"no") + L"\n";
    if (tick) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  }
  report += std::wstring(L"components: ") + (page.components ? L"yes" : L"no") + L"\n";
  print_utf8(report);
  const HWND next = GetDlgItem(window, IDOK);
  if (!next) return 1;
  SendMessageW(next, BM_CLICK, 0, 0);
  // The files page ends with its Close button enabled (the same control).
  Sleep(1000);
  const HWND closed = wait_for(
      [window] {
        if (!IsWindow(window)) return reinterpret_cast<HWND>(1);
        const HWND close = GetDlgItem(window, IDOK);
        return close && IsWindowEnabled(close) ? close : nullptr;
      },
      seconds);
  if (!closed) return 1;
  if (IsWindow(window)) SendMessageW(closed, BM_CLICK, 0, 0);
  return 0;
}

int tray_quit(int seconds) {
  const HWND tray = wait_for([] { return FindWindowW(L"ZelvoVpnTrayWindow", nullptr); }, seconds);
  if (!tray) return 1;
  PostMessageW(tray, kTrayIconMessage, kTrayIconId, WM_RBUTTONUP);
  const HWND menu = wait_for(
      [] {
        const HWND found = FindWindowW(L"#32768", nullptr);
        return found && IsWindowVisible(found) ? found : nullptr;
      },
      seconds);
  if (!menu) return 1;
  for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
    PostMessageW(menu, WM_KEYDOWN, key, 1);
    Sleep(200);
  }
  return 0;
}

HWND main_window() { return FindWindowW(L"ZelvoVpnMainWindow", L"Zelvo VPN"); }

void print_main_window_state(HWND window) {
  RECT client{}, outer{}, work{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const bool centred = std::abs((outer.left - work.left) - (work.right - outer.right)) <= 1 &&
                       std::abs((outer.top - work.top) - (work.bottom - outer.bottom)) <= 1;
  print_utf8(std::to_wstring(client.right - client.left) + L"x" + std::to_wstring(client.bottom - client.top) +
             (centred ? L" centred" : L" off-centre") + (IsWindowVisible(window) ? L" visible" : L" hidden"));
}

int main_window_state(int seconds) {
  const HWND window = wait_for([] { return IsWindowVisible(main_window()) ? main_window() : nullptr; }, seconds);
  if (!window) return 1;
  print_main_window_state(window);
  return 0;
}

int close_main(int seconds) {
  const HWND window = wait_for(main_window, seconds);
  if (!window) return 1;
  PostMessageW(window, WM_CLOSE, 0, 0);
  wait_for([window] { return IsWindowVisible(window) ? nullptr : window; }, 5);
  if (!IsWindow(window)) {
    print_utf8(L"closed");
    return 0;
  }
  print_main_window_state(window);
  return 0;
}

// The version block as Explorer shows it: the US English strings and the fixed numbers.
int file_version(const wchar_t* path) {
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return 1;
  std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return 1;
  const auto text = [&block](const wchar_t* name) -> std::wstring {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return L"-";
    return static_cast<const wchar_t*>(value);
  };
  void* fixed_value = nullptr;
  UINT fixed_length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &fixed_value, &fixed_length) || fixed_length < sizeof(VS_FIXEDFILEINFO))
    return 1;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed_value);
  print_utf8(text(L"FileVersion") + L" " + text(L"ProductVersion") + L" " +
             std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
             L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
             std::to_wstring(LOWORD(fixed->dwFileVersionLS)));
  return 0;
}

std::wstring g_received_file;

LRESULT CALLBACK posing_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    const HANDLE file = CreateFileW(g_received_file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
      WriteFile(file, data->lpData, data->cbData, &written, nullptr);
      CloseHandle(file);
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int pose_as_first(const std::wstring& identifier, const std::wstring& file, int seconds) {
  g_received_file = file;
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, (identifier + L"-sim").c_str());
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &posing_window;
  window_class.hInstance = GetModuleHandleW(nullptr);
  const std::wstring class_name = identifier + L"-sic";
  window_class.lpszClassName = class_name.c_str();
  RegisterClassW(&window_class);
  const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), (identifier + L"-siw").c_str(), WS_POPUP, 0,
                                      0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!mutex || !window) return 1;
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  return 0;
}

int hold_file(const std::wstring& path, const std::wstring& release) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  for (int i = 0; i < 1200 && GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  CloseHandle(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"report-box" && argc == 3) return report_box(_wtoi(argv[2]));
  if (mode == L"question-box" && argc == 4) return question_box(_wtoi(argv[2]), std::wstring(argv[3]) == L"yes");
  if (mode == L"record-url" && argc == 4) return record_url(argv[2], argv[3]);
  if (mode == L"uninstall-page" && argc == 4) return uninstall_page(_wtoi(argv[2]), std::wstring(argv[3]) == L"tick");
  if (mode == L"tray-quit" && argc == 3) return tray_quit(_wtoi(argv[2]));
  if (mode == L"main-window" && argc == 3) return main_window_state(_wtoi(argv[2]));
  if (mode == L"close-main" && argc == 3) return close_main(_wtoi(argv[2]));
  if (mode == L"file-version" && argc == 3) return file_version(argv[2]);
  if (mode == L"instance-gone" && argc == 4) {
    const std::wstring mutex_name = std::wstring(argv[2]) + L"-sim";
    const auto running = [&mutex_name]() -> HWND {
      const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str());
      if (!mutex) return reinterpret_cast<HWND>(1);  // any non-null handle ends the wait
      CloseHandle(mutex);
      return nullptr;
    };
    return wait_for(running, _wtoi(argv[3])) ? 0 : 1;
  }
  if (mode == L"hold-file" && argc == 4) return hold_file(argv[2], argv[3]);
  if (mode == L"pose-as-first" && argc == 5) return pose_as_first(argv[2], argv[3], _wtoi(argv[4]));
  if (mode == L"wait-window" && argc == 5) {
    const std::wstring class_name = argv[2], title = argv[3];
    return wait_for([&] { return FindWindowW(class_name.c_str(), title.c_str()); }, _wtoi(argv[4])) ? 0 : 1;
  }
  return 2;
}
