/*
 * Splits the build's space-separated origins into a list, appends further ones not yet in it, and
 * writes such a list into a policy's connect-src directive.
 */
#include "hosting/page_policy.h"

#include <algorithm>

#include "zelvo_build_settings.h"

namespace zelvo::hosting {

std::vector<std::string> built_in_service_origins() {
  std::vector<std::string> origins;
  const std::string_view text = build::kServiceOrigins;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    // Skips the empty piece that a leading or doubled space yields.
    if (end > start) origins.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return origins;
}

std::vector<std::string> service_origins_with(std::span<const std::string> extra) {
  std::vector<std::string> origins = built_in_service_origins();
  // The search also covers what this loop has added, so a duplicate within `extra` goes in once.
  for (const auto& origin : extra)
    if (std::find(origins.begin(), origins.end(), origin) == origins.end()) origins.push_back(origin);
  return origins;
}

std::string policy_allowing(std::string_view policy, std::span<const std::string> origins) {
  std::string out(policy);
  const std::string_view directive = "connect-src";
  size_t at = out.find(directive);
  if (at == std::string::npos) return out;
  size_t end = out.find(';', at);
  if (end == std::string::npos) end = out.size();
  std::string added;
  for (const auto& origin : origins) added += " " + origin;
  out.insert(end, added);
  return out;
}

}  // namespace zelvo::hosting
