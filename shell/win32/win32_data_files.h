// The program's small files in the user's data folder, on Windows.
#pragma once

#include <string>

#include "shell/data_files.h"

namespace zelvo::win32 {

class Win32DataFiles final : public shell::DataFiles {
 public:
  // `folder`: the data folder (UTF-8), made when a file is first written.
  explicit Win32DataFiles(std::string folder);

  Result<std::optional<std::string>> read(const std::string& name, std::size_t max_bytes) override;
  // Written to a new file beside, flushed, then moved over the old one.
  Result<void> replace(const std::string& name, std::string_view contents) override;
  Result<void> remove(const std::string& name) override;

 private:
  std::wstring path_of(const std::string& name) const;
  std::string folder_;
};

}  // namespace zelvo::win32
