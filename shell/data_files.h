// Small files of the program's own in the user's data folder (settings the host keeps between runs).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::shell {

// Names are plain file names (no separator). Safe to use from any thread.
class DataFiles {
 public:
  virtual ~DataFiles() = default;
  // The whole file; nothing when it does not exist. A file over `max_bytes` fails (ErrorKind::too_large).
  virtual Result<std::optional<std::string>> read(const std::string& name, std::size_t max_bytes) = 0;
  // Replaces the file whole: readers see the old contents or the new, never a part. Creates the folder.
  virtual Result<void> replace(const std::string& name, std::string_view contents) = 0;
  // Deletes the file; one that does not exist is no failure.
  virtual Result<void> remove(const std::string& name) = 0;
};

}  // namespace zelvo::shell
