// What the launcher asks when the web view's runtime (WebView2) is not installed: the one start-up
// failure the user can put right, so it is a question in the user's own language, not a report.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::host {

// Russian for a Russian user interface ("ru"), English for every other language or none.
std::string runtime_missing_question(std::string_view user_interface_language);

}  // namespace zelvo::host
