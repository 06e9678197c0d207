// The release statement has one form: the launcher, the signing script (which the Windows packaging
// runs for its statement too) and the demo service write the same bytes for the same release.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/update/release_statement.h"
#include "tests/unit/node_script.h"
#include "update_test_support.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Collects what the command writes to standard output, zero bytes included. If popen fails,
// exited_zero is left as the caller set it, so callers must start with false.
std::string output_of(const std::string& command, bool& exited_zero) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
  // pclose gives the wait status, which is 0 only for a normal exit with code 0. It comes after
  // the read loop has drained the pipe.
  exited_zero = ::pclose(pipe) == 0;
  return output;
}

TEST(ReleaseStatementFormsTest, TheLauncherTheSigningScriptAndTheDemoWriteTheSameBytes) {
  struct Case {
    std::string product;
    std::string platform;
    std::string channel;
    std::string version;
    std::string installer;
  };
  // The installers vary in what could make the sizes or digests differ: a line break, a single
  // zero byte, and 1048579 bytes, which is 1 MiB plus 3, so that reading in even blocks leaves a
  // short last one.
  const Case cases[] = {
      {"vov.oduzizev.iviroduz", "WINDOWS", "stable", "5.1.0", "MZ installer"},
      {"vov.oduzizev.iviroduz", "LINUX", "beta", "5.2.0-rc.1", "!<arch>\ndebian-binary"},
      {"com.example.other", "LINUX", "stable", "10.0.0.1", std::string(1, '\0')},
      {"vov.oduzizev.iviroduz", "WINDOWS", "beta", "6", std::string(1048579, 'x')},
  };
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("zelvo-statement-forms-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform + " " + c.channel + " " + c.version);
    const fs::path installer = folder / "setup.bin";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script reads it. Binary mode and the explicit length keep the bytes exact.
    std::ofstream(installer, std::ios::binary)
        .write(c.installer.data(), static_cast<std::streamsize>(c.installer.size()));
    // Taken from the bytes in memory and given to the launcher and the demo. The script gets only
    // the file, so its size and digest lines have to come from there.
    const std::string digest = sha256_hex(c.installer);

    const std::string launcher = host::update::release_statement_text({.product = c.product,
                                                                       .platform = c.platform,
                                                                       .channel = c.channel,
                                                                       .version = c.version,
                                                                       .size = c.installer.size(),
                                                                       .sha256_hex = digest});
    bool script_ok = false;
    // Platform and channel go in unquoted, which works because the table holds only plain words
    // for them; a value with spaces or shell characters would need shell_quoted too.
    const std::string script =
        output_of("bash " + shell_quoted(std::string(ZELVO_SOURCE_DIR) + "/scripts/sign-release-statement.sh") +
                      " --statement-only --installer " + shell_quoted(installer.string()) + " --version " +
                      shell_quoted(c.version) + " --platform " + c.platform + " --channel " + c.channel +
                      " --product " + shell_quoted(c.product),
                  script_ok);
    ASSERT_TRUE(script_ok) << script;
    // With node -e there is no script path in process.argv, so the arguments start at index 1.
    // They all arrive as text, hence Number(size).
    const NodeRun demo =
        run_node("-e " +
                 shell_quoted("const [file, product, platform, channel, version, size, sha256] = process.argv.slice(1);"
                              "process.stdout.write(require(file).statementText({ product, platform, channel, version, "
                              "size: Number(size), sha256 }));") +
                 " " + shell_quoted(std::string(ZELVO_SOURCE_DIR) + "/demo/release.js") + " " +
                 shell_quoted(c.product) + " " + c.platform + " " + c.channel + " " + shell_quoted(c.version) + " " +
                 std::to_string(c.installer.size()) + " " + digest);
    ASSERT_TRUE(demo.exited_zero) << demo.output;

    // Nothing is trimmed on either side, so a missing or extra line break at the end fails as
    // well.
    EXPECT_EQ(script, launcher);
    EXPECT_EQ(demo.output, launcher);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zelvo::testing
