// What the host does with a URL the page asks to open in a new window: the view never opens one.
#pragma once

#include <array>
#include <string_view>

namespace zelvo::hosting {

// The URL schemes of the VPN clients the page hands a subscription to; the link opener's scope
// refuses them, new-window requests hand them over ("clash": the Clash family's desktop clients,
// Clash Verge and the like).
inline constexpr std::array<std::string_view, 4> kVpnClientSchemes = {"hiddify", "v2rayn", "v2rayng", "clash"};

enum class NewWindowDecision {
  HandToSystem,  // give the URL, unchanged, to the application registered for its scheme
  Drop,          // open nothing
};

// Hands over the VPN clients' schemes ("hiddify", "v2rayn", "v2rayng", "clash", compared without regard to
// case, as URL schemes are) in the page's hand-off forms around an acceptable subscription URL
// (hosting/vpn_handoff.h), and whatever the link opener's scope allows; drops everything else.
NewWindowDecision decide_new_window(std::string_view url);

}  // namespace zelvo::hosting
