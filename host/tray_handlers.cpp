/*
 * Maps tray input to two actions, showing the main window and ending the loop; an unknown menu id
 * does nothing.
 */
#include "host/tray_handlers.h"

#include "host/window_lifecycle.h"

namespace zelvo::host {

void handle_tray_menu_item(std::string_view item_id, shell::WindowLookup& windows, shell::EventLoop& loop) {
  if (item_id == "show") {
    show_main_window(windows);
  } else if (item_id == "quit") {
    loop.request_exit(0);
  }
}

void handle_tray_pointer_event(const shell::TrayPointerEvent& event, shell::WindowLookup& windows) {
  using shell::TrayButton, shell::TrayButtonState, shell::TrayPointerKind;
  // Acting on the release alone keeps the press of the same click from showing the window as well.
  if (event.kind == TrayPointerKind::Click && event.button == TrayButton::Left && event.state == TrayButtonState::Up) {
    show_main_window(windows);
  }
}

}  // namespace zelvo::host
