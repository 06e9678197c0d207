#include "hosting/capability.h"

#include <algorithm>
#include <array>

#include "hosting/app_identity.h"

namespace zelvo::hosting {

namespace {

// Only what PlatformOperations implements (its test runs every name here).
constexpr std::array<GrantedOperation, 27> kGranted{{
    // Application: identity.
    {"Application", "plugin:app|name"},
    {"Application", "plugin:app|version"},
    {"Application", "plugin:app|identifier"},
    {"Application", "plugin:app|supports_multiple_windows"},
    // Link opener: no local files or folders are opened.
    {"Link opener", "plugin:opener|open_url"},
    {"Link opener", "plugin:opener|reveal_item_in_dir"},
    // Window: read-only queries, plus toggling maximize as a title-bar double click does.
    {"Window", "plugin:window|get_all_windows"},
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
