// Small helpers of the Win32 backend tests: a private temporary folder and whole-file reads.
#pragma once

#include <windows.h>

#include <string>

namespace zelvo::win32::testing {

// A new folder under the temporary folder, with `name` in its path; removed with its files.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& name);
  ~TempFolder();
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The file's bytes, or nothing when it cannot be read.
std::string read_file(const std::wstring& path);
void write_file(const std::wstring& path, const std::string& bytes);

// Sets (or with `value` null, removes) an environment variable for this process and its children.
void set_environment(const wchar_t* name, const wchar_t* value);

}  // namespace zelvo::win32::testing
