// Log entries appended with one write on an O_APPEND descriptor. A log folder or file that is not
// this user's own (another user's, not a folder, not a regular file) is refused, and the entries go
// to standard error instead.
#pragma once

#include "shell/process_environment.h"

namespace zelvo::shell::posix {

class PosixLogSink final : public LogSink {
 public:
  void append(const std::string& file_path, std::string_view entry) override;

 private:
  bool refusal_told_ = false;  // the reason a refusal is written once per process
};

}  // namespace zelvo::shell::posix
