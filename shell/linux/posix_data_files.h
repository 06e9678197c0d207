// The program's small files in the user's data folder, on POSIX.
#pragma once

#include <string>

#include "shell/data_files.h"

namespace zelvo::shell::posix {

class PosixDataFiles final : public DataFiles {
 public:
  // `folder`: the data folder, made (0700) when a file is first written.
  explicit PosixDataFiles(std::string folder);

  Result<std::optional<std::string>> read(const std::string& name, std::size_t max_bytes) override;
  // Written to a new file beside (0600), flushed, then renamed over the old one.
  Result<void> replace(const std::string& name, std::string_view contents) override;
  Result<void> remove(const std::string& name) override;

 private:
  std::string folder_;
};

}  // namespace zelvo::shell::posix
