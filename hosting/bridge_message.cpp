#include "hosting/bridge_message.h"

#include "hosting/ascii_text.h"
#include "hosting/json_reader.h"
#include "hosting/utf8.h"

namespace zelvo::hosting {
namespace {

// The code unit of a "\uXXXX" escape at `i` (pointing at the backslash), or -1.
long escaped_unit(std::string_view text, std::size_t i) {
  if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  return hex_code_unit(text.substr(i + 2));
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A copy in which every escaped lone surrogate is U+FFFD and every invalid UTF-8 sequence too: what
// JavaScript strings may hold and a strict reader refuses.
std::string legible_copy(std::string_view text) {
  const std::string valid = replace_invalid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    if (valid[i] != '\\' || i + 1 >= valid.size()) {
      out.push_back(valid[i++]);
      continue;
    }
    const long unit = escaped_unit(valid, i);
    if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(valid, i + 6))) {
      out.append(valid.substr(i, 12));
      i += 12;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.append("\\ufffd");
      i += 6;
    } else {
      out.append(valid.substr(i, 2));  // any other escape, kept whole so "\\u..." stays literal text
      i += 2;
    }
  }
  return out;
}

// Parses while leaving out every array or object nested deeper than the cap.
nlohmann::json parse_shallow_part(std::string_view text) {
  const nlohmann::json::parser_callback_t keep_shallow = [](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json&) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start || event == Event::array_start) return depth < kMaxBridgeMessageDepth;
    return true;
  };
  nlohmann::json parsed = nlohmann::json::parse(text, keep_shallow, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

}  // namespace

int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return limit + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Result<nlohmann::json> read_bridge_message(std::string_view text) {
  if (text.size() > kMaxBridgeMessageBytes)
    return failure("the message is larger than " + std::to_string(kMaxBridgeMessageBytes / 1024 / 1024) + " MiB");
  // Nearly every message reads whole in one pass; the rest go the slower way below, which finds out
  // what is wrong with them.
  if (Result<nlohmann::json> whole = read_json(text, kMaxBridgeMessageDepth)) return whole;
  if (json_nesting_depth(text, kMaxBridgeMessageDepth) > kMaxBridgeMessageDepth)
    return failure("the message nests deeper than " + std::to_string(kMaxBridgeMessageDepth) + " levels");
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) return parsed;
  if (nlohmann::json::accept(legible_copy(text))) {
    return failure("a text in it is not valid Unicode (a lone surrogate or an invalid byte)");
  }
  return failure("the message is not JSON");
}

nlohmann::json legible_part_of_bridge_message(std::string_view text) {
  if (text.size() > kMaxBridgeMessageBytes) return nullptr;
  if (json_nesting_depth(text, kMaxBridgeMessageDepth) > kMaxBridgeMessageDepth) return parse_shallow_part(text);
  nlohmann::json legible = nlohmann::json::parse(legible_copy(text), nullptr, /*allow_exceptions=*/false);
  return legible.is_discarded() ? nlohmann::json() : legible;
}

std::string bounded_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  // Back off continuation bytes so the cut never splits a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string prefix(text.substr(0, end));
  prefix.append("…");
  return prefix;
}

}  // namespace zelvo::hosting
