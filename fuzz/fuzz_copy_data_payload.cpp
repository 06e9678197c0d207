// The Windows first instance's reader of a WM_COPYDATA hand-over (its portable part, built here):
// the fuzzer chooses dwData, cbData (up to past the cap), whether lpData is there, and the bytes.
// A payload is taken only for the hand-over's tag within the cap, and then exactly the bytes sent;
// the host's reading of it gives valid UTF-8 that encodes back to the same form.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/instance_message.h"
#include "hosting/utf8.h"
#include "shell/instance_copy_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uintptr_t tag =
      in.ConsumeBool() ? zelvo::shell::kInstanceMessageTag : in.ConsumeIntegral<std::uintptr_t>();
  const bool has_data = in.ConsumeIntegralInRange(0, 15) != 0;
  const bool claims_more = in.ConsumeIntegralInRange(0, 15) == 0;  // a cbData past the cap, never read
  const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
  const std::uint64_t claimed = claims_more ? zelvo::shell::kMaxInstancePayloadSize + 1 + bytes.size() : bytes.size();

  const auto payload = zelvo::shell::copy_data_payload(tag, claimed, has_data ? bytes.data() : nullptr);
  const bool acceptable = tag == zelvo::shell::kInstanceMessageTag && !claims_more && (has_data || bytes.empty());
  if (payload.has_value() != acceptable) std::abort();
  if (!payload) return 0;
  if (*payload != std::string(bytes.begin(), bytes.end())) std::abort();

  const zelvo::host::InstanceMessage message = zelvo::host::decode_instance_payload(*payload);
  if (!zelvo::hosting::is_valid_utf8(message.cwd)) std::abort();
  for (const auto& arg : message.args)
    if (!zelvo::hosting::is_valid_utf8(arg)) std::abort();
  const std::string encoded = zelvo::host::encode_instance_payload(message);
  if (zelvo::host::encode_instance_payload(zelvo::host::decode_instance_payload(encoded)) != encoded) std::abort();
  return 0;
}
