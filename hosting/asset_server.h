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
  // The program's own tables, policy and origin; nonces come from `nonce_source`. The policy's
  // connect-src names the built-in service origins and then `extra_origins`.
  static AssetServer from_build(NonceSource nonce_source, std::span<const std::string> extra_origins = {});

  // Serves every later page under `policy` (a verified origin list changed what the page may call).
  void set_policy(std::string policy);

  // `request` is the request URL's path, or the whole URL of our origin; query and fragment are ignored.
  // Fails with "asset not found: <path>". Each request decodes its file again, straight into a body
  // of the file's size; the policy around the nonces is worked out once, when the server is made.
  Result<AssetResponse> serve(std::string_view request) const;

 private:
  // What serving a file needs that does not change between requests.
  struct Prepared {
    bool decodable = false;
    std::size_t size = 0;  // decoded bytes
    std::size_t nonce_placeholders = 0;
    std::string sniffed_type;                // from the bytes; empty when only the name tells
    std::vector<std::string> policy_pieces;  // HTML only: the policy, cut where each nonce goes
  };

  Prepared prepare(const EmbeddedAsset& asset) const;
  std::string policy_with_nonces(std::string_view key, const std::vector<std::string>& nonces) const;

  std::span<const EmbeddedAsset> assets_;
  std::span<const InlineHash> hashes_;
  std::string policy_;
  std::string origin_;
  NonceSource nonce_source_;
  std::vector<Prepared> prepared_;  // one for each of assets_
};

// Helpers the server is built from, exposed for the tests and the fuzzer.
std::string request_path_to_name(std::string_view request);
std::string percent_decode_utf8(std::string_view text);
std::string content_type_for(std::string_view bytes, std::string_view path);

}  // namespace zelvo::hosting
