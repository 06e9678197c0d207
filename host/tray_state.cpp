/*
 * Holds what the tray displays and builds the menu from it on demand. The update method only
 * changes the stored values, so the caller reads tooltip and menu_items again to see them.
 */
#include "host/tray_state.h"

#include <utility>

#include "host/tray_handlers.h"
#include "hosting/app_identity.h"

namespace zelvo::host {

TrayState::TrayState()
    : tooltip_(hosting::kProductName),
      texts_{std::string(kTrayMenuItems[0].text), kCopyLinkItemText, std::string(kTrayMenuItems[1].text)} {}

std::vector<shell::TrayMenuItem> TrayState::menu_items() const {
  std::vector<shell::TrayMenuItem> items;
  if (!link_.empty()) items.push_back({kCopyLinkItemId, texts_.copy_link});
  // The ids come from the fixed table, so new texts change what an item says but not its id.
  items.push_back({std::string(kTrayMenuItems[0].id), texts_.show});
  items.push_back({std::string(kTrayMenuItems[1].id), texts_.quit});
  return items;
}

void TrayState::update(std::string tooltip, std::string link, std::optional<TrayTexts> texts) {
  // An empty tooltip falls back to the product name, while an empty link is stored and removes the
  // copy item.
  tooltip_ = tooltip.empty() ? std::string(hosting::kProductName) : std::move(tooltip);
  link_ = std::move(link);
  if (texts) {
    // An empty text keeps the item's current one: a menu item never goes blank.
    if (!texts->show.empty()) texts_.show = std::move(texts->show);
    if (!texts->copy_link.empty()) texts_.copy_link = std::move(texts->copy_link);
    if (!texts->quit.empty()) texts_.quit = std::move(texts->quit);
  }
}

}  // namespace zelvo::host
