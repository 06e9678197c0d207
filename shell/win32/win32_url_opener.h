// Opening URLs and showing files through the Windows shell (ShellExecuteExW).
#pragma once

#include "shell/shell.h"

namespace zelvo::win32 {

class Win32UrlOpener final : public shell::SystemUrlOpener {
 public:
  Result<void> open_url(const std::string& url) override;
  // Explorer with the item selected.
  Result<void> reveal_item(const std::string& path) override;
  // True when HKCR\<scheme> is a URL protocol (it has a "URL Protocol" value) with an open command.
  bool has_handler_for_scheme(const std::string& scheme) override;
};

}  // namespace zelvo::win32
