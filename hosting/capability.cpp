#include "hosting/capability.h"

#include <algorithm>
#include <array>

#include "hosting/app_identity.h"

namespace zelvo::hosting {

namespace {

constexpr std::array<GrantedOperation, 94> kGranted{{
    // Application: identity, the shell, listeners for application events.
    {"Application", "plugin:app|name"},
    {"Application", "plugin:app|version"},
    {"Application", "plugin:app|identifier"},
    {"Application", "plugin:app|package_type"},
    {"Application", "plugin:app|shell_version"},
    {"Application", "plugin:app|supports_multiple_windows"},
    {"Application", "plugin:app|register_listener"},
    {"Application", "plugin:app|remove_listener"},
    // Events.
    {"Events", "plugin:event|emit"},
    {"Events", "plugin:event|emit_to"},
    {"Events", "plugin:event|listen"},
    {"Events", "plugin:event|unlisten"},
    // Images.
    {"Images", "plugin:image|new"},
    {"Images", "plugin:image|from_bytes"},
    {"Images", "plugin:image|from_path"},
    {"Images", "plugin:image|rgba"},
    {"Images", "plugin:image|size"},
    // Menus.
    {"Menus", "plugin:menu|new"},
    {"Menus", "plugin:menu|create_default"},
    {"Menus", "plugin:menu|items"},
    {"Menus", "plugin:menu|get"},
    {"Menus", "plugin:menu|append"},
    {"Menus", "plugin:menu|prepend"},
    {"Menus", "plugin:menu|insert"},
    {"Menus", "plugin:menu|remove"},
    {"Menus", "plugin:menu|remove_at"},
    {"Menus", "plugin:menu|text"},
    {"Menus", "plugin:menu|set_text"},
    {"Menus", "plugin:menu|is_enabled"},
    {"Menus", "plugin:menu|set_enabled"},
    {"Menus", "plugin:menu|is_checked"},
    {"Menus", "plugin:menu|set_checked"},
    {"Menus", "plugin:menu|set_icon"},
    {"Menus", "plugin:menu|set_accelerator"},
    {"Menus", "plugin:menu|popup"},
    {"Menus", "plugin:menu|set_as_app_menu"},
    {"Menus", "plugin:menu|set_as_window_menu"},
    {"Menus", "plugin:menu|set_as_windows_menu_for_nsapp"},
    {"Menus", "plugin:menu|set_as_help_menu_for_nsapp"},
    // Link opener: no local files or folders are opened.
    {"Link opener", "plugin:opener|open_url"},
    {"Link opener", "plugin:opener|reveal_item_in_dir"},
    // Paths.
    {"Paths", "plugin:path|resolve_directory"},
    {"Paths", "plugin:path|resolve"},
    {"Paths", "plugin:path|join"},
    {"Paths", "plugin:path|normalize"},
    {"Paths", "plugin:path|basename"},
    {"Paths", "plugin:path|dirname"},
    {"Paths", "plugin:path|extname"},
    {"Paths", "plugin:path|is_absolute"},
    // Resources.
    {"Resources", "plugin:resources|close"},
    // Tray.
    {"Tray", "plugin:tray|new"},
    {"Tray", "plugin:tray|get_by_id"},
    {"Tray", "plugin:tray|remove_by_id"},
    {"Tray", "plugin:tray|set_icon"},
    {"Tray", "plugin:tray|set_icon_as_template"},
    {"Tray", "plugin:tray|set_icon_with_as_template"},
    {"Tray", "plugin:tray|set_menu"},
    {"Tray", "plugin:tray|set_tooltip"},
    {"Tray", "plugin:tray|set_title"},
    {"Tray", "plugin:tray|set_visible"},
    {"Tray", "plugin:tray|set_temp_dir_path"},
    {"Tray", "plugin:tray|set_show_menu_on_left_click"},
    // Web view: read-only, plus the developer tools.
    {"Web view", "plugin:webview|get_all_webviews"},
    {"Web view", "plugin:webview|webview_position"},
    {"Web view", "plugin:webview|webview_size"},
    {"Web view", "plugin:webview|internal_toggle_devtools"},
    // Window: read-only queries, plus toggling maximize as a title-bar double click does.
    {"Window", "plugin:window|get_all_windows"},
    {"Window", "plugin:window|available_monitors"},
    {"Window", "plugin:window|current_monitor"},
    {"Window", "plugin:window|primary_monitor"},
    {"Window", "plugin:window|monitor_from_point"},
    {"Window", "plugin:window|cursor_position"},
    {"Window", "plugin:window|inner_position"},
    {"Window", "plugin:window|outer_position"},
    {"Window", "plugin:window|inner_size"},
    {"Window", "plugin:window|outer_size"},
    {"Window", "plugin:window|scale_factor"},
    {"Window", "plugin:window|theme"},
    {"Window", "plugin:window|title"},
    {"Window", "plugin:window|is_maximized"},
    {"Window", "plugin:window|is_minimized"},
    {"Window", "plugin:window|is_fullscreen"},
    {"Window", "plugin:window|is_focused"},
    {"Window", "plugin:window|is_visible"},
    {"Window", "plugin:window|is_decorated"},
    {"Window", "plugin:window|is_resizable"},
    {"Window", "plugin:window|is_maximizable"},
    {"Window", "plugin:window|is_minimizable"},
    {"Window", "plugin:window|is_closable"},
    {"Window", "plugin:window|is_enabled"},
    {"Window", "plugin:window|is_always_on_top"},
    {"Window", "plugin:window|activity_name"},
    {"Window", "plugin:window|scene_identifier"},
    {"Window", "plugin:window|internal_toggle_maximize"},
}};

}  // namespace

std::span<const GrantedOperation> granted_operations() { return kGranted; }

bool is_platform_operation(std::string_view name) { return name.starts_with("plugin:"); }

bool capability_covers_caller(std::string_view window_label, std::string_view origin) {
  return window_label == kMainWindowLabel && origin == kAppOrigin;
}

bool capability_allows(std::string_view name, std::string_view window_label, std::string_view origin) {
  if (!capability_covers_caller(window_label, origin)) return false;
  return std::any_of(kGranted.begin(), kGranted.end(), [&](const GrantedOperation& op) { return op.name == name; });
}

}  // namespace zelvo::hosting
