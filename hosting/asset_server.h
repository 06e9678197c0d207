// Serves the embedded page files under the app's own scheme, with the page's security policy.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosting/embedded_assets.h"
#include "shell/result.h"

namespace zelvo::hosting {

struct AssetResponse {
  int status = 200;
  std::string key;  // the file actually served, e.g. "/index.html"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  const std::string* header(std::string_view name) const;
};

class AssetServer {
 public:
  using NonceSource = std::function<std::uint64_t()>;

  AssetServer(std::span<const EmbeddedAsset> assets, std::span<const InlineHash> hashes, std::string policy,
              std::string origin, NonceSource nonce_source);
  // The program's own tables, policy and origin; nonces come from `nonce_source`.
  static AssetServer from_build(NonceSource nonce_source);

  // `request` is the request URL's path, or the whole URL of our origin; query and fragment are ignored.
  // Fails with "asset not found: <path>".
  Result<AssetResponse> serve(std::string_view request) const;

 private:
  std::string rebuilt_policy(const std::string& key, std::string& html) const;

  std::span<const EmbeddedAsset> assets_;
  std::span<const InlineHash> hashes_;
  std::string policy_;
  std::string origin_;
  NonceSource nonce_source_;
};

// Helpers the server is built from, exposed for tests.
std::string request_path_to_name(std::string_view request);
std::string percent_decode_utf8(std::string_view text);
std::string content_type_for(std::string_view bytes, std::string_view path);
bool brotli_decompress(std::span<const unsigned char> compressed, std::string& out);

}  // namespace zelvo::hosting
