/*
 * Decides by exact, case-sensitive comparison who may call the bridge, and by prefix which names
 * are platform operations.
 */
#include "hosting/capability.h"

#include "hosting/app_identity.h"

namespace zelvo::hosting {

bool is_platform_operation(std::string_view name) { return name.starts_with("plugin:"); }

bool capability_covers_caller(std::string_view window_label, std::string_view origin) {
  return window_label == kMainWindowLabel && origin == kAppOrigin;
}

}  // namespace zelvo::hosting
