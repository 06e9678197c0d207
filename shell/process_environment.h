// Where the program and the user's data are, the log's sink and the random source: the process-wide
// facilities the host uses before and besides any window. Paths are UTF-8 on every platform.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace zelvo::shell {

class ProcessEnvironment {
 public:
  virtual ~ProcessEnvironment() = default;
  // The full path of the running program file.
  virtual Result<std::string> program_path() = 0;
  // The process's working folder; "" when it cannot be read.
  virtual std::string working_folder() = 0;
  // Makes `folder` the process's working folder.
  virtual Result<void> set_working_folder(const std::string& folder) = 0;
  // The user's local application data folder by the platform's rules, without a trailing separator.
  virtual std::string local_app_data() = 0;
  // The separator of this platform's paths.
  virtual char path_separator() const = 0;
  // The computer's name as the system shows it to its user (the host name, the Windows computer
  // name); "" when the system does not say.
  virtual std::string computer_name() { return {}; }
};

// Appends whole entries to a text file shared with other processes of the program.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Creates the file's folder when missing and appends `entry` (already ending in a line feed) with
  // one write, so entries of two processes never interleave. Every failure is silent.
  virtual void append(const std::string& file_path, std::string_view entry) = 0;
};

// The system's cryptographic random source.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual Result<void> fill(std::span<unsigned char> bytes) = 0;
};

}  // namespace zelvo::shell
