// What the tray shows: the product name and the two fixed items until the page says more (the
// subscription's state in the tooltip, a copy item for the subscription link, the menu's language).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/desktop_shell.h"

namespace zelvo::host {

// The menu item that puts the subscription link on the clipboard; shown only while there is a link.
inline constexpr const char kCopyLinkItemId[] = "copy_link";
inline constexpr const char kCopyLinkItemText[] = "Копировать ссылку подписки";

struct TrayTexts {
  std::string show;
  std::string copy_link;
  std::string quit;
};

class TrayState {
 public:
  TrayState();

  const std::string& tooltip() const { return tooltip_; }
  // Copy item first (when there is a link), then "show" and "quit".
  std::vector<shell::TrayMenuItem> menu_items() const;
  // The subscription link the copy item copies; empty when there is none. Never logged.
  const std::string& link() const { return link_; }

  // The page's word: a tooltip, the link (empty or absent: none), and the items' texts (absent: kept).
  void update(std::string tooltip, std::string link, std::optional<TrayTexts> texts);

 private:
  std::string tooltip_;
  std::string link_;
  TrayTexts texts_;
};

}  // namespace zelvo::host
