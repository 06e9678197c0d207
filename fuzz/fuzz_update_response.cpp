// The update download's own handling of an answer, without libcurl: the header lines and body pieces
// its callbacks receive, the status and announced length libcurl reports at the end of each head, all
// chosen by the fuzzer, into the writer bound to a release statement.
// The input is a run of records, each a tag byte and its data:
//   0 <len> <line>           a header line as libcurl hands it over (its line end included, if any)
//   1 <len lo> <len hi> <b>  a body piece (at most one copy piece)
//   2 <st lo> <st hi> <cl lo> <cl hi>  what the next head's end reports: status, Content-Length (0xffff: none)
//   3                        the transfer ends cleanly here
// The first three bytes choose the size cap and the signed size (times 4) and how the sink behaves.
// The sink must open at most once, only at a head's end and before any piece; no more than the cap
// or the signed size is ever stored; every failure carries one of the download's stage prefixes; a
// download the writer accepts is exactly the signed bytes.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/update/installer_download.h"
#include "host/update/release_bound_writer.h"
#include "host/update/release_statement.h"

namespace {

using namespace zelvo;
using namespace std::chrono_literals;

constexpr std::string_view kPrefixes[] = {"download request failed: ", "download HTTP ",
                                          "temp create: ", "temp write: "};

struct Reader {
  std::span<const std::uint8_t> rest;
  bool empty() const { return rest.empty(); }
  std::uint8_t byte() {
    if (rest.empty()) return 0;
    const std::uint8_t b = rest[0];
    rest = rest.subspan(1);
    return b;
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
  std::string_view bytes(std::size_t count) {
    count = std::min(count, rest.size());
    const std::string_view taken(reinterpret_cast<const char*>(rest.data()), count);
    rest = rest.subspan(count);
    return taken;
  }
};

struct Record {
  std::uint8_t tag;
  std::string_view data;
  host::update::ResponseHead head;
};

std::vector<Record> records_of(Reader input) {
  std::vector<Record> records;
  while (!input.empty() && records.size() < 256) {
    Record record{static_cast<std::uint8_t>(input.byte() % 4), {}, {}};
    if (record.tag == 0) record.data = input.bytes(input.byte());
    if (record.tag == 1) record.data = input.bytes(std::min<std::size_t>(input.word(), host::update::kCopyPieceSize));
    if (record.tag == 2) {
      record.head.status = input.word();
      const std::uint16_t length = input.word();
      record.head.announced_length = length == 0xffff ? -1 : length;
    }
    records.push_back(record);
    if (record.tag == 3) break;
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint64_t cap = static_cast<std::uint64_t>(data[0]) * 4;
  const std::uint8_t behaviour = data[2];
  const std::vector<Record> records = records_of({{data + 3, size - 3}});

  // The statement: the signed size from the input; the digest of every body piece in it, or another one.
  host::update::VerifiedRelease release{.version = "9.9.9", .size = static_cast<std::uint64_t>(data[1]) * 4};
  host::update::Sha256 all_pieces;
  for (const Record& record : records) {
    if (record.tag == 1) all_pieces.update(record.data.data(), record.data.size());
  }
  release.sha256 = all_pieces.finish();
  if (behaviour & 1) release.sha256[0] ^= 1;

  std::string stored;
  host::update::ReleaseBoundWriter writer(release, [&](std::span<const char> piece) -> Result<void> {
    if ((behaviour & 4) && stored.size() + piece.size() > 16) return failure("the disk is full");
    stored.append(piece.data(), piece.size());
    return success();
  });

  bool opened = false;
  bool at_head_end = false;
  host::update::ResponseHead head{.status = 200};
  const host::update::DownloadSink sink{
      .open = [&]() -> Result<void> {
        if (opened || !at_head_end || head.status < 200 || head.status > 299) std::abort();
        if (head.announced_length > 0 && static_cast<std::uint64_t>(head.announced_length) > cap) std::abort();
        opened = true;
        if (behaviour & 2) return failure("no room for the installer");
        return success();
      },
      .write = [&](std::span<const char> piece) -> Result<void> {
        if (!opened || piece.size() > host::update::kCopyPieceSize) std::abort();
        return writer.write(piece);
      },
  };
  const host::update::DownloadLimits limits{
      .head_timeout = 5s, .body_read_timeout = 5s, .total_timeout = 10s, .max_bytes = cap};
  host::update::ReceivedResponse response(limits, sink, [&head] { return head; });

  bool going = true;
  for (const Record& record : records) {
    if (!going || record.tag == 3) break;
    if (record.tag == 0) {
      at_head_end = record.data == "\r\n" || record.data == "\n";
      going = response.header_line(record.data);
      at_head_end = false;
    } else if (record.tag == 1) {
      going = response.body_piece({record.data.data(), record.data.size()});
    } else {
      head = record.head;
    }
  }
  if (stored.size() > cap || stored.size() > release.size || stored.size() != writer.written()) std::abort();

  const auto outcome = response.outcome();
  if (going && outcome && !opened) std::abort();
  if (!outcome) {
    bool known = false;
    for (std::string_view prefix : kPrefixes) known = known || outcome.error().starts_with(prefix);
    if (!known) std::abort();
  }
  if (going && outcome && !writer.refusal_at_end()) {
    // Accepted: the bytes stored are the signed size and digest.
    host::update::Sha256 digest;
    digest.update(stored.data(), stored.size());
    if (stored.size() != release.size || digest.finish() != release.sha256) std::abort();
  }
  return 0;
}
