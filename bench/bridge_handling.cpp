// The host's own share of a bridge round trip: CommandBridge::handle from the message text to the
// answer text, for an empty and a 1 MB argument, the way compare.sh's page calls it. The rest of a
// round trip is WebKit's (posting, JSON text of the message, the answer's way back).
// Prints {"small": ms, "large": ms, "large_read": ms}: medians of batch means (large_read: reading the
// 1 MB message into JSON, the largest part of handling it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hosting/bridge_message.h"
#include "hosting/command_bridge.h"

namespace {

using namespace zelvo;

class DroppedAnswer : public shell::BridgeReply {
 public:
  void send(std::string answer) override { bytes += answer.size(); }
  static inline std::size_t bytes = 0;
};

template <class Work>
double median_batch_mean_ms(int batches, int count, Work&& work) {
  std::vector<double> means;
  for (int batch = 0; batch <= batches; ++batch) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) work();
    const double mean =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / count;
    if (batch > 0) means.push_back(mean);  // the first batch warms up
  }
  std::sort(means.begin(), means.end());
  return means[means.size() / 2];
}

}  // namespace

int main() {
  const hosting::CommandTable commands(
      {{"get_minimize_to_tray", {}, [](const hosting::CommandCall&, hosting::CommandReply reply) {
          reply(hosting::CommandResult(true));
        }}});
  const std::string key = "0123456789abcdef0123456789abcdef";
  hosting::CommandBridge bridge(key, commands);
  const hosting::BridgeCaller caller{"main", "zelvo://localhost"};
  const std::string prefix = "{\"id\":1,\"key\":\"" + key + "\",\"cmd\":\"get_minimize_to_tray\",\"args\":";
  const std::string small = prefix + "{}}";
  const std::string large = prefix + "{\"pad\":\"" + std::string(1000000, 'x') + "\"}}";
  auto handle = [&](const std::string& message) { bridge.handle(message, caller, std::make_unique<DroppedAnswer>()); };
  const double small_ms = median_batch_mean_ms(5, 2000, [&] { handle(small); });
  const double large_ms = median_batch_mean_ms(5, 5, [&] { handle(large); });
  const double read_ms = median_batch_mean_ms(5, 5, [&] {
    const auto read = hosting::read_bridge_message(large);
    DroppedAnswer::bytes += read ? read->size() : 0;
  });
  std::printf("{\"small\": %.5f, \"large\": %.3f, \"large_read\": %.3f}\n", small_ms, large_ms, read_ms);
  return DroppedAnswer::bytes == 0;
}
