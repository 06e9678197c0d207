// Reads a Result in assertions: nothing when it succeeded, else its reason.
#pragma once

#include <optional>
#include <string>

#include "shell/result.h"

namespace zelvo::testing {

template <class T>
std::optional<std::string> error_of(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

}  // namespace zelvo::testing
