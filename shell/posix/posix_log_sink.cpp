#include "shell/posix/posix_log_sink.h"

#include <fcntl.h>

#include <filesystem>
#include <system_error>

#include "shell/posix/owned_fd.h"
#include "shell/posix/posix_errors.h"

namespace zelvo::shell::posix {

void PosixLogSink::append(const std::string& file_path, std::string_view entry) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(file_path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  const OwnedFd file(::open(file_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (file.get() < 0) return;
  // One write per entry, so entries from two processes land whole at the end of the file.
  (void)write_all(file.get(), entry);
}

}  // namespace zelvo::shell::posix
