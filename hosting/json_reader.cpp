/*
 * Reads JSON by recursive descent in a single forward pass, building the result in place.
 * read_json makes a reader for one text; document reads one value and demands that nothing but
 * space follows, and value picks the method for each value by its first byte. The methods share
 * one position, which moves forward only, and report failure by returning false, which each caller
 * passes straight up. A failed read can leave the output half built, so read_json drops it and
 * returns one message for all causes.
 */
#include "hosting/json_reader.h"

#include <cstddef>
#include <string>

#include "hosting/ascii_text.h"
#include "hosting/utf8.h"

namespace zelvo::hosting {
namespace {

class JsonReader {
 public:
  JsonReader(std::string_view text, int max_depth) : text_(text), max_depth_(max_depth) {}

  // Starts at depth 0, and each array or object adds one before its own check. With max_depth 2,
  // [[1]] is read and [[[1]]] is refused; with 0, only bare strings, numbers and literals pass.
  bool document(nlohmann::json& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return at_ == text_.size();
  }

 private:
  bool value(nlohmann::json& out, int depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string read;
        if (!string(read)) return false;
        out = std::move(read);
        return true;
      }
      case 't':
        return literal("true", out, true);
      case 'f':
        return literal("false", out, false);
      case 'n':
        return literal("null", out, nullptr);
      // Any other byte lands here too: number refuses it because it finds no digit, so stray
      // characters need no case of their own.
      default:
        return number(out);
    }
  }

  bool object(nlohmann::json& out, int depth) {
    // Checked before any member is read, so the limit also bounds how deep the recursion goes on
    // the call stack.
    if (depth > max_depth_) return false;
    out = nlohmann::json::object();
    ++at_;
    skip_space();
    if (next_is('}')) return true;
    for (;;) {
      skip_space();
      // After a comma the loop comes back here, so {"a":1,} fails: a quote is required and the
      // closing brace is not one.
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (!next_is(':')) return false;
      skip_space();
      // A repeated key takes the later value.
      if (!value(out[std::move(key)], depth)) return false;
      skip_space();
      if (next_is('}')) return true;
      if (!next_is(',')) return false;
    }
  }

  bool array(nlohmann::json& out, int depth) {
    if (depth > max_depth_) return false;
    out = nlohmann::json::array();
    auto& items = out.get_ref<nlohmann::json::array_t&>();
    ++at_;
    skip_space();
    if (next_is(']')) return true;
    for (;;) {
      skip_space();
      // The element is added first and then filled in place, which saves a move. The reference
      // from back() holds during the recursion, since nested values grow only their own
      // containers.
      items.emplace_back();
      if (!value(items.back(), depth)) return false;
      skip_space();
      if (next_is(']')) return true;
      if (!next_is(',')) return false;
    }
  }

  // At the opening quote; appends the decoded text to `out`.
  bool string(std::string& out) {
    ++at_;
    for (;;) {
      std::size_t run_end = at_;
      while (run_end < text_.size() && plain_string_byte(static_cast<unsigned char>(text_[run_end]))) ++run_end;
      out.append(text_.data() + at_, run_end - at_);
      at_ = run_end;
      if (at_ >= text_.size()) return false;
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      // Catches raw control bytes, NUL and line breaks included; JSON allows them in strings only
      // as escapes.
      if (byte < 0x20) return false;
      if (byte >= 0x80) {
        const std::size_t length = utf8_sequence_length_at(text_, at_);
        if (length == 0) return false;
        out.append(text_.data() + at_, length);
        at_ += length;
        continue;
      }
      // Only a backslash can be left here: the run stopped at a byte that is not plain, and
      // quotes, control bytes and non-ASCII bytes are handled above.
      if (!escape(out)) return false;
    }
  }

  static bool plain_string_byte(unsigned char byte) {
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
  }

  // At a backslash.
  bool escape(std::string& out) {
    // Guarantees that a kind byte exists and that the step of two stays within the text, which the
    // later substr(at_) relies on.
    if (at_ + 1 >= text_.size()) return false;
    const char kind = text_[at_ + 1];
    at_ += 2;
    switch (kind) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    long unit = hex_unit();
    // Refuses missing digits, reported as -1, and a low surrogate with no high one before it.
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    long code_point = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Only a pair of escapes makes a character above U+FFFF; a half alone is not Unicode.
      if (at_ + 1 >= text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u') return false;
      at_ += 2;
      const long low = hex_unit();
      // The lower bound also catches the -1 of missing digits.
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code_point);
    return true;
  }

  // The four digits of a "\u" escape, after which the reader stands; -1 when they are not there.
  long hex_unit() {
    const long unit = hex_code_unit(text_.substr(at_));
    if (unit >= 0) at_ += 4;
    return unit;
  }

  // Expects a code point that is no surrogate, which escape has ensured. 0x20AC takes the
  // three-byte branch and becomes E2 82 AC.
  static void append_utf8(std::string& out, long code_point) {
    const auto put = [&out](long byte) { out.push_back(static_cast<char>(byte)); };
    if (code_point < 0x80) {
      put(code_point);
    } else if (code_point < 0x800) {
      put(0xC0 | (code_point >> 6));
      put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
      put(0xE0 | (code_point >> 12));
      put(0x80 | ((code_point >> 6) & 0x3F));
      put(0x80 | (code_point & 0x3F));
    } else {
      put(0xF0 | (code_point >> 18));
      put(0x80 | ((code_point >> 12) & 0x3F));
      put(0x80 | ((code_point >> 6) & 0x3F));
      put(0x80 | (code_point & 0x3F));
    }
  }

  // The number's text is checked against the grammar here; its value is read by nlohmann's own
  // number reader, so integers, unsigned integers and doubles come out exactly as a full parse makes them.
  bool number(nlohmann::json& out) {
    const std::size_t start = at_;
    next_is('-');
    // A leading zero stands alone: in 012 the number ends after the 0, and the caller then fails
    // on the 1, where it expects a comma, a bracket or the end.
    if (next_is('0')) {
    } else if (!digits()) {
      return false;
    }
    if (next_is('.') && !digits()) return false;
    if (next_is('e') || next_is('E')) {
      if (!next_is('+')) next_is('-');
      if (!digits()) return false;
    }
    // A number can fit the grammar and still fail here: 1e999 is too large for a double, so the
    // parse is discarded and the read fails.
    out = nlohmann::json::parse(text_.substr(start, at_ - start), nullptr, /*allow_exceptions=*/false);
    return !out.is_discarded();
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool literal(std::string_view word, nlohmann::json& out, nlohmann::json value) {
    // substr stops at the end of the text, so a cut-off word merely compares unequal. What follows
    // the word is left to the caller, which refuses the x in truex.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  bool next_is(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  std::string_view text_;
  int max_depth_;
  // Never passes text_.size(), so substr(at_) cannot throw.
  std::size_t at_ = 0;
};

}  // namespace

Result<nlohmann::json> read_json(std::string_view text, int max_depth) {
  nlohmann::json out;
  if (!JsonReader(text, max_depth).document(out))
    return failure("not JSON, nested deeper than " + std::to_string(max_depth) + " levels, or not valid Unicode");
  return out;
}

}  // namespace zelvo::hosting
