// The Linux package is checked once more right before the desktop's handler gets it: a file swapped
// or changed after it was verified is not handed on. The real files in a private folder; the desktop
// recorded.
#include "host/update/rechecked_handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "shell/linux/posix_update_system.h"
#include "update_test_support.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackage = "!<arch>\ndebian-binary   the verified package\n";

// Each case runs the whole sequence with its own system and file, and tampers between close() and
// open_package(), when the file has passed its check but is not yet handed over.
TEST(RecheckedHandoverTest, AFileSwappedOrChangedAfterItWasVerifiedIsNotHandedOn) {
  TestFolder runtime("runtime"), elsewhere("elsewhere");
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  struct Case {
    std::string name;
    std::function<void(const fs::path& package)> swap;
    // "{package}" stands for the file's path, which is known only once the file is created; it is
    // filled in before the comparison.
    std::string refusal;  // empty: handed on
  };
  const std::string changed = "the package changed after it was verified; it was not handed on";
  // Each row leaves a different trace. The same-size row writes kPackage.size() letters x, so the
  // length alone would not give it away, while the grown row keeps the verified bytes as its
  // beginning.
  const Case cases[] = {
      {"untouched", [](const fs::path&) {}, ""},
      {"the same bytes in another file put at its name",
       [](const fs::path& package) {
         // Writing beside the package and renaming over it gives a different file with identical
         // bytes. A comparison of contents alone would pass, so the refusal has to come from the
         // file's identity.
         write_file(package.string() + ".swap", kPackage);
         fs::rename(package.string() + ".swap", package);
       },
       "the package was not handed on: {package} is no longer the file that was verified"},
      {"changed in place, same size",
       [](const fs::path& package) { write_file(package, std::string(kPackage.size(), 'x')); }, changed},
      {"grown in place",
       [](const fs::path& package) { write_file(package, std::string(kPackage) + "#!/bin/sh\nrm -rf ~\n"); }, changed},
      {"a link to a copy at its name",
       [&](const fs::path& package) {
         // The copy holds the verified bytes, so only the link itself can be the reason to refuse.
         // The expected text is the system's message for ELOOP.
         write_file(elsewhere.path() / "copy.deb", kPackage);
         fs::remove(package);
         fs::create_symlink(elsewhere.path() / "copy.deb", package);
       },
       "the package was not handed on: {package}: Too many levels of symbolic links"},
      {"removed", [](const fs::path& package) { fs::remove(package); },
       "the package was not handed on: {package}: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    // The handler only records the address and reports success, so a failed handover in these
    // cases does not come from the handler.
    shell::posix::PosixUpdateSystem desktop([&](const std::string& uri) -> Result<void> {
      opened.push_back(uri);
      return success();
    });
    // Creating the file and opening the package must go through this same object: it refuses a
    // path that was not written through it, as the next test shows.
    host::update::RecheckedHandover system(desktop);
    // As the update does it: written in pieces, sealed and checked, let go of, then handed over.
    auto created = system.create_installer_file(system.installer_file_name());
    ASSERT_TRUE(created.ok()) << created.error();
    auto& file = **created;
    ASSERT_TRUE(file.write(kPackage.substr(0, 10)).ok());
    ASSERT_TRUE(file.write(kPackage.substr(10)).ok());
    ASSERT_TRUE(file.seal().ok());
    ASSERT_TRUE(file.contents().ok());
    ASSERT_TRUE(file.close().ok());
    // Kept as a separate copy because the path is still needed after file.remove() below.
    const fs::path package = file.path();
    c.swap(package);
    const auto handed = system.open_package(file.path());
    if (c.refusal.empty()) {
      EXPECT_TRUE(handed.ok()) << handed.error();
      // Compares the whole list, so the handler must have been called exactly once, with the file
      // URI of this path.
      EXPECT_EQ(opened, std::vector<std::string>{shell::posix::file_uri(package.string())});
    } else {
      std::string refusal = c.refusal;
      // 9 is the length of "{package}". The text in `changed` has no placeholder and stays as it
      // is.
      if (const auto at = refusal.find("{package}"); at != std::string::npos) refusal.replace(at, 9, package.string());
      EXPECT_EQ(handed.ok() ? "handed on" : handed.error(), refusal);
      EXPECT_TRUE(opened.empty());
    }
    file.remove();
    // remove() has to take the package's own folder with it, even when the package is already gone
    // or has become a link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(package.parent_path())));
    // A link's target is never touched.
    if (fs::exists(elsewhere.path() / "copy.deb")) {
      EXPECT_EQ(read_file(elsewhere.path() / "copy.deb"), kPackage);
    }
    // Clears the copy for the next round; removing a file that does not exist is no error here.
    fs::remove(elsewhere.path() / "copy.deb");
  }
}

// Only a package this update wrote and sealed is handed on at all.
TEST(RecheckedHandoverTest, APathTheUpdateDidNotWriteIsNotHandedOn) {
  TestFolder runtime("runtime");
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  std::vector<std::string> opened;
  shell::posix::PosixUpdateSystem desktop([&](const std::string& uri) -> Result<void> {
    opened.push_back(uri);
    return success();
  });
  host::update::RecheckedHandover system(desktop);
  // Holds the right bytes in the same runtime folder, so what gets it refused is that this update
  // did not write it.
  const fs::path other = runtime.path() / "other.deb";
  write_file(other, kPackage);
  auto handed = system.open_package(other.string());
  EXPECT_EQ(handed.ok() ? "handed on" : handed.error(),
            "the package at " + other.string() + " was not written by this update");
  auto created = system.create_installer_file(system.installer_file_name());
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE((*created)->write(kPackage).ok());
  // All the bytes are written and the path is the update's own; only seal() is missing, and that
  // alone must stop the handover.
  handed = system.open_package((*created)->path());  // not yet sealed
  EXPECT_FALSE(handed.ok());
  EXPECT_TRUE(opened.empty());
  (*created)->remove();
}

}  // namespace
}  // namespace zelvo::testing
