// The facts the build defines once (CMakeLists.txt) and that files outside the C++ build repeat: the
// installer script, the page and the demo service must say the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/app_identity.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every first group of `pattern` in the file.
std::vector<std::string> captures(const fs::path& path, const std::regex& pattern) {
  const std::string text = read_text(path);
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
  return found;
}

const fs::path kSource = ZELVO_SOURCE_DIR;

TEST(SharedFactsTest, TheInstallerAndTheDemoRepeatTheBuildsDefinitions) {
  struct Copy {
    fs::path file;
    std::regex pattern;
    std::string expected;
  };
  const std::vector<Copy> copies = {
      {"packaging/windows/zelvo-vpn.nsi", std::regex(R"re(!define RUN_VALUE "([^"]*)")re"),
       zelvo::hosting::kAutostartName},
      {"packaging/windows/zelvo-vpn.nsi", std::regex(R"re(!define WEBVIEW2_DOWNLOAD "([^"]*)")re"),
       zelvo::hosting::kWebView2DownloadLink},
      {"demo/release.js", std::regex(R"re(const PRODUCT = '([^']*)')re"), zelvo::hosting::kIdentifier},
  };
  for (const Copy& copy : copies) {
    const std::vector<std::string> found = captures(kSource / copy.file, copy.pattern);
    ASSERT_EQ(found.size(), 1u) << copy.file;
    EXPECT_EQ(found[0], copy.expected) << copy.file;
  }
}

TEST(SharedFactsTest, ThePageLinksTheBuildsWebView2Download) {
  // Wherever the page's sources keep the link, each mention is the build's.
  const std::regex link(R"((https://go\.microsoft\.com/fwlink/[^"'`\s]*))");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "page")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() || entry.path().string().find("node_modules") != std::string::npos) continue;
    if (!name.ends_with(".html") && !name.ends_with(".js") && !name.ends_with(".ts") && !name.ends_with(".mjs"))
      continue;
    for (std::string mention : captures(entry.path(), link)) found.push_back(std::move(mention));
  }
  ASSERT_FALSE(found.empty());
  for (const std::string& mention : found) EXPECT_EQ(mention, zelvo::hosting::kWebView2DownloadLink);
}

}  // namespace
