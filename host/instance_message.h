// The hand-over a second launch sends to the first instance: its working folder and arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::host {

struct InstanceMessage {
  std::string cwd;                // empty when unreadable or not valid UTF-8
  std::vector<std::string> args;  // all of them, the program path first
};

// This process's working folder (as the platform gives it, UTF-8) and arguments.
InstanceMessage current_instance_message(std::string working_folder, int argc, const char* const* argv);

// cwd + "|" + args joined by "|"; "|" inside a value is not escaped.
std::string encode_instance_payload(const InstanceMessage& message);
// Invalid UTF-8 becomes U+FFFD; splits at the first "|" into cwd and the rest, the rest at every "|".
InstanceMessage decode_instance_payload(std::string_view payload);

}  // namespace zelvo::host
