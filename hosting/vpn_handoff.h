// What a VPN client is handed: the page's hand-off URLs carry the account's subscription URL,
// percent-encoded, in one of these forms
//   hiddify://import/<enc>   v2rayn://install-config/?url=<enc>   v2rayng://install-config/?url=<enc>
//   clash://install-config?url=<enc>
// and the subscription URL comes from the service. Only an https URL, without control characters
// and at most kMaxHandedSubscriptionBytes long, goes on to a client.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::hosting {

inline constexpr std::size_t kMaxHandedSubscriptionBytes = 4096;

// Empty when `url` is one of the forms above around an acceptable subscription URL; else the reason.
std::string vpn_handoff_refusal(std::string_view url);

}  // namespace zelvo::hosting
