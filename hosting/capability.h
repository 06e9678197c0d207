// The platform operations the page may call: one capability, for the window "main" on our own origin.
#pragma once

#include <span>
#include <string_view>

namespace zelvo::hosting {

struct GrantedOperation {
  std::string_view group;  // "Application", "Window", ...
  std::string_view name;   // "plugin:<group>|<operation>"
};

// The whole table, grouped, in a fixed order.
std::span<const GrantedOperation> granted_operations();

// Names of the form "plugin:<group>|<operation>".
bool is_platform_operation(std::string_view name);

// True when `name` is granted to a call from `window_label` on `origin`.
bool capability_allows(std::string_view name, std::string_view window_label, std::string_view origin);

// True when the caller is the one the capability applies to.
bool capability_covers_caller(std::string_view window_label, std::string_view origin);

}  // namespace zelvo::hosting
