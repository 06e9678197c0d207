// Where a navigation of the main window's top frame may go: the page stays on the app origin.
#pragma once

#include <string_view>

namespace zelvo::hosting {

enum class MainFrameDecision {
  Load,          // a document of the app origin: the view loads it
  HandToSystem,  // an outward link (the opener's scope): the desktop opens it, the view stays
  Drop,          // anything else: the view stays and nothing opens
};

// Decides a top-frame navigation to `url` for a page served under `app_origin` ("<scheme>://<host>").
MainFrameDecision decide_main_frame_navigation(std::string_view url, std::string_view app_origin);

}  // namespace zelvo::hosting
