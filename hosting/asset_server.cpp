#include "hosting/asset_server.h"

#include "hosting/ascii_text.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "hosting/app_config.h"
#include "hosting/app_identity.h"
#include "hosting/page_policy.h"
#include "hosting/utf8.h"

namespace zelvo::hosting {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  size_t start = 0;
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::vector<std::string> tokens;
    std::string token;
    for (char c : policy.substr(start, end - start)) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!token.empty()) tokens.push_back(std::move(token)), token.clear();
      } else {
        token.push_back(c);
      }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    if (!tokens.empty()) directives.push_back({tokens.front(), {tokens.begin() + 1, tokens.end()}});
    start = end + 1;
  }
  return directives;
}

}  // namespace

const std::string* AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

std::string percent_decode_utf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return replace_invalid_utf8(bytes);
}

std::string request_path_to_name(std::string_view request) {
  // A whole URL of our scheme: keep only what follows the authority.
  if (const size_t scheme_end = request.find("://"); scheme_end != std::string_view::npos) {
    const size_t path_start = request.find_first_of("/?#", scheme_end + 3);
    request = path_start == std::string_view::npos ? std::string_view{} : request.substr(path_start);
  }
  request = request.substr(0, request.find_first_of("?#"));
  if (request.ends_with("/")) request.remove_suffix(1);
  std::string path = percent_decode_utf8(request);
  if (path.empty()) return "index.html";
  return path.front() == '/' ? path.substr(1) : path;
}

namespace {

// The type the bytes themselves show (HTML, PNG, JPEG, GIF), or "".
std::string sniffed_content_type(std::string_view bytes) {
  static constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
  std::string_view head = bytes;
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
  if (starts_with_ignoring_ascii_case(head, "<!DOCTYPE html") || starts_with_ignoring_ascii_case(head, "<html"))
    return "text/html";
  if (bytes.substr(0, kPngSignature.size()) == kPngSignature) return "image/png";
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  if (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") return "image/gif";
  return {};
}

}  // namespace

std::string content_type_for(std::string_view bytes, std::string_view path) {
  if (std::string sniffed = sniffed_content_type(bytes); !sniffed.empty()) return sniffed;

  struct ByExtension {
    std::string_view extension, type;
  };
  static constexpr ByExtension kTypes[] = {
      {".html", "text/html"},        {".htm", "text/html"},    {".png", "image/png"},
      {".js", "text/javascript"},    {".css", "text/css"},     {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".ico", "image/x-icon"}, {".txt", "text/plain"},
  };
  for (const auto& entry : kTypes)
    if (path.ends_with(entry.extension)) return std::string(entry.type);
  return "application/octet-stream";
}

namespace {

// The whole of one Brotli stream, or why it could not be decoded.
Result<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return failure("the Brotli decoder could not be created");
  std::string out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buffer[16384];
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - available_out);
  }
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return failure("the Brotli stream is damaged or cut short");
  if (available_in != 0) return failure("bytes follow the end of the Brotli stream");
  return out;
}

}  // namespace

AssetServer::AssetServer(std::span<const EmbeddedAsset> assets, std::span<const InlineHash> hashes, std::string policy,
                         std::string origin, NonceSource nonce_source)
    : assets_(assets),
      hashes_(hashes),
      policy_(std::move(policy)),
      origin_(std::move(origin)),
      nonce_source_(std::move(nonce_source)) {
  prepared_.reserve(assets_.size());
  for (const auto& asset : assets_) prepared_.push_back(prepare(asset));
}

AssetServer AssetServer::from_build(NonceSource nonce_source, std::span<const std::string> extra_origins) {
  return AssetServer(embedded_assets(), embedded_inline_hashes(),
                     policy_allowing(kContentSecurityPolicy, service_origins_with(extra_origins)), kAppOrigin,
                     std::move(nonce_source));
}

void AssetServer::set_policy(std::string policy) {
  policy_ = std::move(policy);
  prepared_.clear();
  for (const auto& asset : assets_) prepared_.push_back(prepare(asset));
}

AssetServer::Prepared AssetServer::prepare(const EmbeddedAsset& asset) const {
  Prepared prepared;
  const Result<std::string> decoded = brotli_decompress(asset.brotli_bytes);
  if (!decoded) return prepared;
  const std::string& body = *decoded;
  prepared.decodable = true;
  prepared.size = body.size();
  prepared.sniffed_type = sniffed_content_type(body);
  const std::string_view placeholder = kScriptNoncePlaceholder;
  for (size_t pos = body.find(placeholder); pos != std::string::npos;
       pos = body.find(placeholder, pos + placeholder.size()))
    ++prepared.nonce_placeholders;
  if (asset.key.ends_with(".html")) {
    // '\x01' stands for each nonce: no policy text holds that byte.
    const std::string policy =
        policy_with_nonces(asset.key, std::vector<std::string>(prepared.nonce_placeholders, "\x01"));
    size_t piece_start = 0;
    for (size_t cut = policy.find('\x01'); cut != std::string::npos; cut = policy.find('\x01', piece_start)) {
      prepared.policy_pieces.push_back(policy.substr(piece_start, cut - piece_start));
      piece_start = cut + 1;
    }
    prepared.policy_pieces.push_back(policy.substr(piece_start));
  }
  return prepared;
}

std::string AssetServer::policy_with_nonces(std::string_view key, const std::vector<std::string>& nonces) const {
  std::vector<std::string> script_hashes;
  for (const auto& hash : hashes_)
    if (hash.key == key && hash.kind == InlineHashKind::Script) script_hashes.emplace_back(hash.source_expression);

  std::vector<Directive> directives = parse_policy(policy_);
  std::string header;
  for (auto& directive : directives) {
    if (directive.name == "script-src" && (!nonces.empty() || !script_hashes.empty())) {
      if (std::find(directive.sources.begin(), directive.sources.end(), "'self'") == directive.sources.end())
        directive.sources.emplace_back("'self'");
      for (const auto& nonce : nonces) directive.sources.push_back("'nonce-" + nonce + "'");
      for (const auto& hash : script_hashes) directive.sources.push_back(hash);
    }
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) header += " " + source;
  }
  return header;
}

Result<AssetResponse> AssetServer::serve(std::string_view request) const {
  const std::string name = request_path_to_name(request);
  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    const std::string key = "/" + candidate;
    const auto asset = std::find_if(assets_.begin(), assets_.end(), [&](const auto& a) { return a.key == key; });
    if (asset == assets_.end()) continue;
    const Prepared& prepared = prepared_[static_cast<size_t>(asset - assets_.begin())];
    if (!prepared.decodable) continue;
    AssetResponse response;
    response.body.resize(prepared.size);
    size_t decoded = prepared.size;
    if (BrotliDecoderDecompress(asset->brotli_bytes.size(), asset->brotli_bytes.data(), &decoded,
                                reinterpret_cast<uint8_t*>(response.body.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != prepared.size)
      continue;
    response.key = key;
    response.headers.reserve(3);
    response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
    response.headers.emplace_back(
        "Content-Type", prepared.sniffed_type.empty() ? content_type_for(response.body, name) : prepared.sniffed_type);
    if (!prepared.policy_pieces.empty()) {
      // Each placeholder in the page gets a fresh nonce, and the policy names them in the same order.
      std::string policy = prepared.policy_pieces.front();
      const std::string_view placeholder = kScriptNoncePlaceholder;
      size_t pos = 0;
      for (size_t i = 0; i < prepared.nonce_placeholders; ++i) {
        pos = response.body.find(placeholder, pos);
        if (pos == std::string::npos) break;
        const std::string nonce = std::to_string(nonce_source_());
        response.body.replace(pos, placeholder.size(), nonce);
        pos += nonce.size();
        if (i + 1 < prepared.policy_pieces.size()) policy.append(nonce).append(prepared.policy_pieces[i + 1]);
      }
      response.headers.emplace_back("Content-Security-Policy", std::move(policy));
    }
    return response;
  }
  return failure("asset not found: " + name);
}

}  // namespace zelvo::hosting
