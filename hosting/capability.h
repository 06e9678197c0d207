// The one capability: who may call the bridge at all. Which platform operations it grants is the
// command table's plugin rows (host/bridge_commands.cpp): a platform operation without a row is
// refused as not allowed, whatever its name.
#pragma once

#include <string_view>

namespace zelvo::hosting {

// Names of the form "plugin:<group>|<operation>".
bool is_platform_operation(std::string_view name);

// True when the caller is the one the capability applies to: the window "main" on our own origin.
bool capability_covers_caller(std::string_view window_label, std::string_view origin);

}  // namespace zelvo::hosting
