#include "hosting/new_window_policy.h"

#include <array>
#include <string>

#include "hosting/link_opener.h"
#include "hosting/url_parts.h"

namespace zelvo::hosting {

namespace {

// The VPN clients the page hands the subscription to; the opener's scope refuses them.
constexpr std::array<std::string_view, 4> kVpnClientSchemes{"hiddify", "v2rayn", "v2rayng", "clash"};

}  // namespace

NewWindowDecision decide_new_window(std::string_view url) {
  const std::string scheme = url_scheme_lower(url);
  for (auto client : kVpnClientSchemes) {
    if (scheme == client) return NewWindowDecision::HandToSystem;
  }
  return url_in_opener_scope(url) ? NewWindowDecision::HandToSystem : NewWindowDecision::Drop;
}

}  // namespace zelvo::hosting
