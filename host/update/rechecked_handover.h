// The package checked once more right before the desktop's handler gets it. That handler opens the
// file by its path, after this process let go of it: the file at the path must still be the one
// written (the same file, not one put at its name) with exactly the bytes written, which matched the
// release statement (else nothing is handed over).
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "shell/update_system.h"

namespace zelvo::host::update {

// An update system that passes everything to `inner`, counting and hashing every piece written to
// an installer file, and opens a package only when the file at its path still has that size and
// SHA-256; otherwise open_package fails and the desktop gets nothing.
class RecheckedHandover final : public shell::UpdateSystem {
 public:
  explicit RecheckedHandover(shell::UpdateSystem& inner);
  ~RecheckedHandover() override;

  std::string installer_file_name() const override { return inner_.installer_file_name(); }
  Result<std::unique_ptr<shell::InstallerFile>> create_installer_file(const std::string& name) override;
  bool installer_replaces_program() const override { return inner_.installer_replaces_program(); }
  std::vector<std::string> installer_arguments() const override { return inner_.installer_arguments(); }
  Result<void> start_program(const std::string& program, const std::vector<std::string>& arguments) override {
    return inner_.start_program(program, arguments);
  }
  Result<void> open_package(const std::string& path) override;
  // The inner system never returns; the abort only tells the compiler so.
  [[noreturn]] void exit_now(int code) override {
    inner_.exit_now(code);
    std::abort();
  }

  struct Written;

 private:
  shell::UpdateSystem& inner_;
  std::map<std::string, std::weak_ptr<Written>> written_;  // by path, while the files live
};

}  // namespace zelvo::host::update
