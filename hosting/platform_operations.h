// The platform operations the capability grants, as this host runs them. Their rows (and so the
// capability itself) are in host/bridge_commands.cpp.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "hosting/command_result.h"
#include "shell/shell.h"

namespace zelvo::hosting {

class PlatformOperations {
 public:
  PlatformOperations(shell::WindowLookup& windows, shell::SystemUrlOpener& opener);

  // plugin:opener|open_url: `url` inside the opener's scope, in its outward form; a chosen
  // application (`with`) is refused.
  CommandResult open_url(const std::string& url, const std::optional<std::string>& with);
  // plugin:opener|reveal_item_in_dir.
  CommandResult reveal_item(const std::string& path);
  // plugin:window|get_all_windows: the labels of the windows there are.
  CommandResult all_windows();
  // A read-only query of the window named `label`, or "window not found: <label>".
  using WindowQuery = nlohmann::json (*)(const shell::Window&);
  CommandResult query_window(const std::string& label, WindowQuery query);
  // plugin:window|internal_toggle_maximize, as a title-bar double click does.
  CommandResult toggle_maximize(const std::string& label);

 private:
  shell::WindowLookup& windows_;
  shell::SystemUrlOpener& opener_;
};

}  // namespace zelvo::hosting
