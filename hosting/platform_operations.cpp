/*
 * Answers the page's requests to open a URL, reveal an item, and list, query or maximize windows
 * through the shell's opener and window lookup. A URL passes the scope check, the refusal of a
 * chosen application and the normalisation in that order, and the opener receives only the
 * normalised text. Windows are looked up by label in each call, so no window pointer is kept.
 */
#include "hosting/platform_operations.h"

#include "hosting/app_identity.h"
#include "hosting/bridge_message.h"
#include "hosting/link_opener.h"
#include "hosting/outward_url.h"

namespace zelvo::hosting {

namespace {

// A completed operation has no value to report, so success carries nullptr; a failure keeps the
// shell's error.
CommandResult result_of(const Result<void>& done) { return done ? CommandResult(nullptr) : failure(done.error()); }

CommandResult window_not_found(const std::string& label) {
  return failure("window not found: " + bounded_prefix(label));
}

}  // namespace

// Only references are held: both objects must outlive this one.
PlatformOperations::PlatformOperations(shell::WindowLookup& windows, shell::SystemUrlOpener& opener)
    : windows_(windows), opener_(opener) {}

CommandResult PlatformOperations::open_url(const std::string& url, const std::optional<std::string>& with) {
  if (!url_in_opener_scope(url)) return failure(not_allowed_to_open_text(url), ErrorKind::not_allowed);
  // Naming a program to open the URL with would let the page start any program: refused.
  if (with) return failure("Opening a url with a chosen application is not allowed: " + bounded_prefix(*with));
  const Result<std::string> outward = outward_url_for_desktop(url);
  // A URL inside the scope can still be refused here, with the normaliser's reason appended.
  if (!outward) return failure(not_allowed_to_open_text(url) + ": " + outward.error(), ErrorKind::not_allowed);
  return result_of(opener_.open_url(*outward));
}

CommandResult PlatformOperations::reveal_item(const std::string& path) {
  if (path.empty()) return failure("No path given to reveal");
  return result_of(opener_.reveal_item(path));
}

CommandResult PlatformOperations::all_windows() {
  nlohmann::json labels = nlohmann::json::array();
  // Only the main window's label is tried, so the array has one entry or none.
  if (windows_.find_window(std::string(kMainWindowLabel))) labels.push_back(std::string(kMainWindowLabel));
  return CommandResult(labels);
}

CommandResult PlatformOperations::query_window(const std::string& label, WindowQuery query) {
  shell::Window* window = windows_.find_window(label);
  if (!window) return window_not_found(label);
  // `query` is called unchecked, so it must not be null.
  return CommandResult(query(*window));
}

CommandResult PlatformOperations::toggle_maximize(const std::string& label) {
  shell::Window* window = windows_.find_window(label);
  if (!window) return window_not_found(label);
  window->toggle_maximize();
  return CommandResult(nullptr);
}

}  // namespace zelvo::hosting
