#include "hosting/platform_operations.h"

#include <functional>
#include <map>

#include "hosting/app_identity.h"
#include "hosting/bridge_message.h"
#include "hosting/command_arguments.h"
#include "hosting/link_opener.h"
#include "hosting/outward_url.h"

namespace zelvo::hosting {

namespace {

nlohmann::json size_json(shell::Size size) { return {{"width", size.width}, {"height", size.height}}; }
nlohmann::json position_json(shell::Position position) { return {{"x", position.x}, {"y", position.y}}; }

using WindowQuery = std::function<nlohmann::json(const shell::Window&)>;

// Read-only queries answered from the window itself. The capabilities the window was declared
// with (maximizable, minimizable, closable, enabled, not always on top) cannot be changed through
// the bridge, so they are answered from the declaration.
const std::map<std::string, WindowQuery, std::less<>>& window_queries() {
  static const std::map<std::string, WindowQuery, std::less<>> queries{
      {"plugin:window|title", [](const shell::Window& w) { return nlohmann::json(w.title()); }},
      {"plugin:window|inner_size", [](const shell::Window& w) { return size_json(w.inner_size()); }},
      {"plugin:window|outer_size", [](const shell::Window& w) { return size_json(w.outer_size()); }},
      {"plugin:window|inner_position", [](const shell::Window& w) { return position_json(w.inner_position()); }},
      {"plugin:window|outer_position", [](const shell::Window& w) { return position_json(w.outer_position()); }},
      {"plugin:window|scale_factor", [](const shell::Window& w) { return nlohmann::json(w.scale_factor()); }},
      {"plugin:window|theme", [](const shell::Window& w) { return nlohmann::json(w.theme()); }},
      {"plugin:window|is_maximized", [](const shell::Window& w) { return nlohmann::json(w.is_maximized()); }},
      {"plugin:window|is_minimized", [](const shell::Window& w) { return nlohmann::json(w.is_minimized()); }},
      {"plugin:window|is_fullscreen", [](const shell::Window& w) { return nlohmann::json(w.is_fullscreen()); }},
      {"plugin:window|is_focused", [](const shell::Window& w) { return nlohmann::json(w.is_focused()); }},
      {"plugin:window|is_visible", [](const shell::Window& w) { return nlohmann::json(w.is_visible()); }},
      {"plugin:window|is_decorated", [](const shell::Window& w) { return nlohmann::json(w.is_decorated()); }},
      {"plugin:window|is_resizable", [](const shell::Window& w) { return nlohmann::json(w.is_resizable()); }},
      {"plugin:window|is_maximizable", [](const shell::Window&) { return nlohmann::json(true); }},
      {"plugin:window|is_minimizable", [](const shell::Window&) { return nlohmann::json(true); }},
      {"plugin:window|is_closable", [](const shell::Window&) { return nlohmann::json(true); }},
      {"plugin:window|is_enabled", [](const shell::Window&) { return nlohmann::json(true); }},
      {"plugin:window|is_always_on_top", [](const shell::Window&) { return nlohmann::json(false); }},
  };
  return queries;
}

const std::map<std::string, nlohmann::json, std::less<>>& app_information() {
  static const std::map<std::string, nlohmann::json, std::less<>> info{
      {"plugin:app|name", std::string(kProductName)},
      {"plugin:app|version", std::string(kVersion)},
      {"plugin:app|identifier", std::string(kIdentifier)},
      // The host has exactly one window and never opens another.
      {"plugin:app|supports_multiple_windows", false},
  };
  return info;
}

CommandResult result_of(const Result<void>& done) { return done ? CommandResult(nullptr) : failure(done.error()); }

}  // namespace

PlatformOperations::PlatformOperations(shell::WindowLookup& windows, shell::SystemUrlOpener& opener)
    : windows_(windows), opener_(opener) {}

CommandResult PlatformOperations::run(const std::string& name, const nlohmann::json& args,
                                      const std::string& caller_window) {
  CommandArguments arguments(name, args);

  if (name == "plugin:opener|open_url") {
    const std::string url = arguments.required_string("url");
    const std::optional<std::string> with = arguments.optional_string("with");
    if (!url_in_opener_scope(url)) return failure(not_allowed_to_open_text(url), ErrorKind::not_allowed);
    // Naming a program to open the URL with would let the page start any program: refused.
    if (with) return failure("Opening a url with a chosen application is not allowed: " + bounded_prefix(*with));
    const Result<std::string> outward = outward_url_for_desktop(url);
    if (!outward) return failure(not_allowed_to_open_text(url) + ": " + outward.error(), ErrorKind::not_allowed);
    return result_of(opener_.open_url(*outward));
  }
  if (name == "plugin:opener|reveal_item_in_dir") {
    const std::string path = arguments.required_string("path");
    if (path.empty()) return failure("No path given to reveal");
    return result_of(opener_.reveal_item(path));
  }

  if (auto info = app_information().find(name); info != app_information().end()) {
    return CommandResult(info->second);
  }

  if (name == "plugin:window|get_all_windows") {
    nlohmann::json labels = nlohmann::json::array();
    if (windows_.find_window(std::string(kMainWindowLabel))) labels.push_back(std::string(kMainWindowLabel));
    return CommandResult(labels);
  }
  const auto query = window_queries().find(name);
  const bool toggles_maximize = name == "plugin:window|internal_toggle_maximize";
  if (query != window_queries().end() || toggles_maximize) {
    const std::string label = arguments.optional_string("label").value_or(caller_window);
    shell::Window* window = windows_.find_window(label);
    if (!window) return failure("window not found: " + bounded_prefix(label));
    if (toggles_maximize) {
      window->toggle_maximize();
      return CommandResult(nullptr);
    }
    return CommandResult(query->second(*window));
  }

  return failure(name + " is not available on this platform", ErrorKind::not_found);
}

}  // namespace zelvo::hosting
