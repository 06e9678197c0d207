#include "host/update/proxy_environment.h"

#include <cstdlib>
#include <initializer_list>

namespace zelvo::host::update {
namespace {

// The first of the names that is set to a non-empty value.
std::string first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

}  // namespace

ProxySettings proxy_settings_for_https() {
  return {
      .proxy = first_set({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}),
      .no_proxy = first_set({"no_proxy", "NO_PROXY"}),
  };
}

}  // namespace zelvo::host::update
