// The launcher log on Windows: each entry appended with one WriteFile to a file every process of the
// program (and anyone else) may read, write and delete while it is open.
#pragma once

#include "shell/process_environment.h"

namespace zelvo::win32 {

class Win32LogSink final : public shell::LogSink {
 public:
  void append(const std::string& file_path, std::string_view entry) override;
};

// Creates `folder` and its missing parents; false when it is still missing afterwards.
bool create_folder_tree(const std::wstring& folder);

}  // namespace zelvo::win32
