#include "host/instance_message.h"

#include <utility>

#include "hosting/utf8.h"

namespace zelvo::host {

namespace {

std::vector<std::string> split_at_every_bar(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    parts.emplace_back(text.substr(start, bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

}  // namespace

InstanceMessage current_instance_message(std::string working_folder, int argc, const char* const* argv) {
  InstanceMessage message;
  if (hosting::is_valid_utf8(working_folder)) message.cwd = std::move(working_folder);
  for (int i = 0; i < argc; ++i) message.args.emplace_back(argv[i]);
  return message;
}

std::string encode_instance_payload(const InstanceMessage& message) {
  std::string payload = message.cwd;
  payload.push_back('|');
  for (std::size_t i = 0; i < message.args.size(); ++i) {
    if (i > 0) payload.push_back('|');
    payload.append(message.args[i]);
  }
  return payload;
}

InstanceMessage decode_instance_payload(std::string_view payload) {
  const std::string text = hosting::replace_invalid_utf8(payload);
  InstanceMessage message;
  const std::size_t bar = text.find('|');
  message.cwd = text.substr(0, bar);
  if (bar != std::string::npos) message.args = split_at_every_bar(std::string_view(text).substr(bar + 1));
  return message;
}

}  // namespace zelvo::host
