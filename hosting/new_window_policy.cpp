#include "hosting/new_window_policy.h"

#include <array>
#include <string>

#include "hosting/link_opener.h"
#include "hosting/url_parts.h"
#include "hosting/vpn_handoff.h"

namespace zelvo::hosting {

NewWindowDecision decide_new_window(std::string_view url) {
  const std::string scheme = url_scheme_lower(url);
  // A client gets only the page's hand-off around a subscription URL it may be given.
  for (auto client : kVpnClientSchemes) {
    if (scheme == client)
      return vpn_handoff_refusal(url).empty() ? NewWindowDecision::HandToSystem : NewWindowDecision::Drop;
  }
  return url_in_opener_scope(url) ? NewWindowDecision::HandToSystem : NewWindowDecision::Drop;
}

}  // namespace zelvo::hosting
