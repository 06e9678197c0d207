// The system's cryptographic random source on Windows (BCryptGenRandom).
#pragma once

#include "shell/process_environment.h"

namespace zelvo::win32 {

class Win32RandomSource final : public shell::RandomSource {
 public:
  Result<void> fill(std::span<unsigned char> bytes) override;
};

}  // namespace zelvo::win32
