// The page files and the default window icon built into the program.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zelvo::hosting {

struct EmbeddedAsset {
  std::string_view key;  // the file's path with a leading "/"
  std::span<const unsigned char> brotli_bytes;
};

enum class InlineHashKind { Script, Style };

struct InlineHash {
  std::string_view key;  // the HTML file's key
  InlineHashKind kind;
  std::string_view source_expression;  // "'sha256-<base64>'"
};

// Generated at build time from the page folder.
std::span<const EmbeddedAsset> embedded_assets();
std::span<const InlineHash> embedded_inline_hashes();
// 32 x 32 pixels, 8-bit RGBA, row-major: 4,096 bytes.
std::span<const unsigned char> default_window_icon_rgba();

}  // namespace zelvo::hosting
