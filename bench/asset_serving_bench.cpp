// Serving the embedded page and logo: each request decompresses its file and rebuilds the policy.
#include <benchmark/benchmark.h>

#include <random>

#include "hosting/asset_server.h"
#include "hosting/embedded_assets.h"

namespace {

// Both benchmarks run this one body, which times AssetServer::serve for a single path and then
// reports served size, stored Brotli size and their ratio as counters. The lambda given to the
// server draws from the generator by reference, so the generator is declared first and outlives
// the server.
void serve(benchmark::State& state, const char* path) {
  std::mt19937_64 nonces{std::random_device{}()};
  const auto server = zelvo::hosting::AssetServer::from_build([&nonces] { return nonces(); });
  size_t body = 0;
  for (auto _ : state) {
    auto response = server.serve(path);
    body = response->body.size();
    benchmark::DoNotOptimize(response);
  }
  size_t stored = 0;
  // Assets are keyed by full path: "/" has nothing after its slash and is looked up as
  // "/index.html", while "/logo.png" is its own key.
  for (const auto& asset : zelvo::hosting::embedded_assets())
    if (asset.key == (path[1] ? path : "/index.html")) stored = asset.brotli_bytes.size();
  state.counters["served_bytes"] = static_cast<double>(body);
  state.counters["stored_bytes"] = static_cast<double>(stored);
  state.counters["stored_ratio"] = body ? static_cast<double>(stored) / static_cast<double>(body) : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body));
}

void BM_ServePage(benchmark::State& state) { serve(state, "/"); }
void BM_ServeLogo(benchmark::State& state) { serve(state, "/logo.png"); }

BENCHMARK(BM_ServePage);
BENCHMARK(BM_ServeLogo);

}  // namespace

BENCHMARK_MAIN();
