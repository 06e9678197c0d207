// Log entries appended with one write on an O_APPEND descriptor.
#pragma once

#include "shell/process_environment.h"

namespace zelvo::shell::posix {

class PosixLogSink final : public LogSink {
 public:
  void append(const std::string& file_path, std::string_view entry) override;
};

}  // namespace zelvo::shell::posix
