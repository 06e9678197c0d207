// The kernel's random source (getrandom).
#pragma once

#include "shell/process_environment.h"

namespace zelvo::shell::posix {

class PosixRandomSource final : public RandomSource {
 public:
  Result<void> fill(std::span<unsigned char> bytes) override;
};

}  // namespace zelvo::shell::posix
