#include "hosting/main_frame_policy.h"

#include "hosting/ascii_text.h"
#include "hosting/link_opener.h"
#include "hosting/url_parts.h"

namespace zelvo::hosting {

MainFrameDecision decide_main_frame_navigation(std::string_view url, std::string_view app_origin) {
  // Checked before the opener's scope: on Windows the app origin itself is plain http.
  const std::string origin = url_origin(url);
  // Host names compare without case; the whole authority must match, so "zelvo://localhost.evil"
  // and "zelvo://localhost:81" are other origins.
  if (!origin.empty() && origin.size() == app_origin.size() && starts_with_ignoring_ascii_case(origin, app_origin))
    return MainFrameDecision::Load;
  return url_in_opener_scope(url) ? MainFrameDecision::HandToSystem : MainFrameDecision::Drop;
}

}  // namespace zelvo::hosting
