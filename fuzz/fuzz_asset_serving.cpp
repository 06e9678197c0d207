// Request paths of the app origin: the path mapping, percent-decoding, the content type, and the
// whole answer with the policy rebuilt for the page.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "hosting/asset_server.h"
#include "hosting/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::hosting;
  static const AssetServer server = AssetServer::from_build([] { return std::uint64_t{0x0123456789abcdefULL}; });
  static const std::string page = server.serve("/index.html").value().body;
  const std::string_view request(reinterpret_cast<const char*>(data), size);

  const std::string name = request_path_to_name(request);
  if (!is_valid_utf8(name)) std::abort();
  (void)content_type_for(page, name);

  // Every unknown path falls back to the page, and each answer decompresses it and rebuilds its
  // policy, which is the same work whatever the path: one input in 16 goes the whole way.
  if (std::hash<std::string_view>{}(request) % 16 != 0) return 0;
  const auto served = server.serve(request);
  if (!served) return 0;
  // Only embedded files are answered, and a page always with its policy.
  if (!served->key.starts_with("/")) std::abort();
  if (served->key.ends_with(".html") && !served->header("Content-Security-Policy")) std::abort();
  return 0;
}
