// URLs from the page and from navigations: the opener's scope, the origin and navigation rules,
// the form handed to the desktop and the form written to the log.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/log_text.h"
#include "hosting/link_opener.h"
#include "hosting/main_frame_policy.h"
#include "hosting/new_window_policy.h"
#include "hosting/outward_url.h"
#include "hosting/url_parts.h"
#include "hosting/utf8.h"

namespace {

bool has_space_or_control(std::string_view text) {
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) return true;
  return false;
}

bool has_control(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const std::string_view url(reinterpret_cast<const char*>(data), size);

  (void)hosting::url_in_opener_scope(url);
  (void)hosting::url_origin(url);
  (void)hosting::decide_main_frame_navigation(url, "zelvo://localhost");
  (void)hosting::decide_new_window(url);

  if (const auto handed = hosting::outward_url_for_desktop(url)) {
    if (has_space_or_control(*handed) || !hosting::is_valid_utf8(*handed)) std::abort();
    // Normalising is stable: the desktop's form of the desktop's form is itself.
    const auto again = hosting::outward_url_for_desktop(*handed);
    if (!again || *again != *handed) std::abort();
  }
  if (has_control(host::url_for_log(url)) || has_control(host::escaped_for_log(url))) std::abort();

  // The glob matcher on a pattern and a text of the input's own.
  const std::size_t split = url.find('\n');
  if (split != std::string_view::npos) (void)hosting::glob_matches(url.substr(0, split), url.substr(split + 1));
  return 0;
}
