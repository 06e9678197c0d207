// The bytes a second launch hands over: the frame header and the "cwd|arg|arg" payload.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/instance_message.h"
#include "hosting/utf8.h"
#include "shell/linux/instance_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= zelvo::shell::posix::kInstanceFrameHeaderSize)
    (void)zelvo::shell::posix::decode_instance_frame_header(bytes);

  const zelvo::host::InstanceMessage message = zelvo::host::decode_instance_payload(bytes);
  if (!zelvo::hosting::is_valid_utf8(message.cwd)) std::abort();
  for (const auto& arg : message.args)
    if (!zelvo::hosting::is_valid_utf8(arg)) std::abort();
  // What was read once is handed over the same again ("no arguments" and "one empty argument"
  // share one form, so the encoded text is what must stay).
  const std::string encoded = zelvo::host::encode_instance_payload(message);
  const zelvo::host::InstanceMessage again = zelvo::host::decode_instance_payload(encoded);
  if (again.cwd != message.cwd || zelvo::host::encode_instance_payload(again) != encoded) std::abort();
  return 0;
}
