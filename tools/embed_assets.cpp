// Build-time embedder: substitutes the page's build-time constants, writes the final page
// files, Brotli-compresses them, hashes every inline script and emits the asset tables as C++.
//
// embed_assets --page index.html [--file other]... --icon icon-32.rgba
//              [--define NAME=value]... --out-dir DIR --out-cpp FILE
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Values land inside JavaScript string literals and HTML text, so refuse anything that
// could end either.
void check_constant_value(const std::string& name, const std::string& value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' || c == '`' || c == '&')
      throw std::runtime_error("build-time constant " + name + " holds a character not allowed in the page");
  }
}

std::string substitute(std::string text, const std::map<std::string, std::string>& defines) {
  for (const auto& [name, value] : defines) {
    const std::string token = "@" + name + "@";
    for (size_t pos = text.find(token); pos != std::string::npos; pos = text.find(token, pos + value.size()))
      text.replace(pos, token.size(), value);
  }
  return text;
}

std::string brotli(const std::string& bytes) {
  size_t out_size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(out_size);
  return out;
}

std::string sha256_base64(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, sizeof digest);
  return reinterpret_cast<char*>(b64);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text between the opening and closing tag of each script element without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string lowered = lower(html);
  size_t pos = 0;
  while ((pos = lowered.find("<script", pos)) != std::string::npos) {
    const char after = pos + 7 < lowered.size() ? lowered[pos + 7] : '\0';
    if (after != '>' && !std::isspace(static_cast<unsigned char>(after))) {
      pos += 7;
      continue;
    }
    const size_t tag_end = lowered.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::string tag = lowered.substr(pos, tag_end - pos);
    const size_t close = lowered.find("</script", tag_end);
    if (close == std::string::npos) break;
    const bool has_src = tag.find(" src=") != std::string::npos || tag.find(" src ") != std::string::npos;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close + 8;
  }
  return scripts;
}

std::string cpp_identifier(const std::string& key) {
  std::string id = "asset_";
  for (char c : key) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return id;
}

void emit_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(8) const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    fs::path page, icon, out_dir, out_cpp;
    std::vector<fs::path> files;
    std::map<std::string, std::string> defines;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
        return argv[++i];
      };
      if (arg == "--page")
        page = next();
      else if (arg == "--file")
        files.emplace_back(next());
      else if (arg == "--icon")
        icon = next();
      else if (arg == "--out-dir")
        out_dir = next();
      else if (arg == "--out-cpp")
        out_cpp = next();
      else if (arg == "--define") {
        const std::string def = next();
        const size_t eq = def.find('=');
        if (eq == std::string::npos) throw std::runtime_error("--define needs NAME=value");
        defines[def.substr(0, eq)] = def.substr(eq + 1);
        check_constant_value(def.substr(0, eq), def.substr(eq + 1));
      } else
        throw std::runtime_error("unknown argument " + arg);
    }
    if (page.empty() || icon.empty() || out_dir.empty() || out_cpp.empty())
      throw std::runtime_error(
          "usage: embed_assets --page F [--file F]... --icon F [--define N=V]... --out-dir D --out-cpp F");

    struct Entry {
      std::string key;
      std::string bytes;
    };
    std::vector<Entry> entries;
    const std::string html = substitute(read_file(page), defines);
    entries.push_back({"/" + page.filename().string(), html});
    for (const auto& f : files) entries.push_back({"/" + f.filename().string(), read_file(f)});

    const std::string icon_rgba = read_file(icon);
    if (icon_rgba.size() != 32 * 32 * 4) throw std::runtime_error("icon must be 32x32 RGBA (4096 bytes)");

    fs::create_directories(out_dir);
    for (const auto& e : entries) write_file(out_dir / e.key.substr(1), e.bytes);

    std::ostringstream cpp;
    cpp << "// Generated by tools/embed_assets. Do not edit.\n#include \"hosting/embedded_assets.h\"\n\n"
           "namespace zelvo::hosting {\nnamespace {\n";
    for (const auto& e : entries) emit_bytes(cpp, cpp_identifier(e.key), brotli(e.bytes));
    emit_bytes(cpp, "default_icon", icon_rgba);
    cpp << "const EmbeddedAsset kAssets[] = {\n";
    for (const auto& e : entries)
      cpp << "  {\"" << e.key << "\", {" << cpp_identifier(e.key) << ", sizeof " << cpp_identifier(e.key) << "}},\n";
    cpp << "};\n";
    std::vector<std::pair<std::string, std::string>> hashes;
    for (const auto& e : entries) {
      if (e.key.size() < 5 || e.key.substr(e.key.size() - 5) != ".html") continue;
      for (const auto& script : inline_scripts(e.bytes))
        hashes.emplace_back(e.key, "'sha256-" + sha256_base64(script) + "'");
    }
    cpp << "const InlineHash kHashes[] = {\n";
    for (const auto& [key, source] : hashes)
      cpp << "  {\"" << key << "\", InlineHashKind::Script, \"" << source << "\"},\n";
    if (hashes.empty()) cpp << "  {\"\", InlineHashKind::Script, \"\"},\n";
    cpp << "};\n}  // namespace\n\n"
           "std::span<const EmbeddedAsset> embedded_assets() { return kAssets; }\n"
           "std::span<const InlineHash> embedded_inline_hashes() { return std::span<const InlineHash>(kHashes)"
        << (hashes.empty() ? ".first(0)" : "")
        << "; }\n"
           "std::span<const unsigned char> default_window_icon_rgba() { return default_icon; }\n"
           "}  // namespace zelvo::hosting\n";
    write_file(out_cpp, cpp.str());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
}
