// One round of the serving row of bench/compare.sh: the mean time to serve the page (decode, policy,
// headers) against a plain Brotli decode of the same stored bytes into a buffer of the right size.
// Prints {"serve": ms, "decode": ms}, each the median of several batch means, batches interleaved.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hosting/asset_server.h"
#include "hosting/embedded_assets.h"

namespace {

template <class Work>
double batch_mean_ms(int count, Work&& work) {
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / count;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  using namespace zelvo::hosting;
  std::mt19937_64 nonces{std::random_device{}()};
  const auto server = AssetServer::from_build([&nonces] { return nonces(); });
  std::span<const unsigned char> stored;
  for (const auto& asset : embedded_assets())
    if (asset.key == "/index.html") stored = asset.brotli_bytes;
  const auto first = server.serve("/index.html");
  if (!first || stored.empty()) {
    std::fprintf(stderr, "serving_compare: the page is not embedded\n");
    return 1;
  }
  const std::size_t decoded_size = first->body.size();

  volatile std::size_t sink = 0;
  auto serve = [&] { sink = sink + server.serve("/index.html")->body.size(); };
  auto decode = [&] {
    std::string out(decoded_size, '\0');
    std::size_t size = out.size();
    BrotliDecoderDecompress(stored.size(), stored.data(), &size, reinterpret_cast<uint8_t*>(out.data()));
    sink = sink + size;
  };
  constexpr int kBatches = 7, kPerBatch = 200;
  batch_mean_ms(kPerBatch, serve);
  batch_mean_ms(kPerBatch, decode);
  std::vector<double> served, decoded;
  for (int batch = 0; batch < kBatches; ++batch) {
    served.push_back(batch_mean_ms(kPerBatch, serve));
    decoded.push_back(batch_mean_ms(kPerBatch, decode));
  }
  std::printf("{\"serve\": %.5f, \"decode\": %.5f}\n", median(served), median(decoded));
  return 0;
}
