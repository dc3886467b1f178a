/*
 * Turns JSON text into a tree of Json values by recursive descent. parseJson makes a Reader for
 * one call, and document() reads a value through next(), which chooses a branch by the first
 * character and calls itself for nested values, so the stack grows with the nesting. The methods
 * share the cursor at_, which only moves forward and never passes the end. Failures reported
 * through fail() throw and discard the partial tree.
 */
#include "tests/support/json.h"

#include <cstdint>
#include <stdexcept>

namespace treetest {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Json document() {
    Json value = next();
    skipBlanks();
    // Blanks may follow the value but nothing else may: "1 2" fails here at byte 2.
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON at byte " + std::to_string(at_) + ": " + what);
  }

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }

  // Leaves the cursor on the character it returns, so callers can choose a branch before consuming
  // anything.
  char peek() {
    skipBlanks();
    if (at_ == text_.size()) fail("unexpected end");
    return text_[at_];
  }

  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }

  void word(std::string_view w) {
    // substr clamps at the end of the text, so a cut-off "tru" compares unequal instead of reading
    // past it.
    if (text_.substr(at_, w.size()) != w) fail("bad word");
    at_ += w.size();
  }

  static void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Four hex digits reach at most 0xFFFF, so three bytes are enough: 20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      // Reads text_ directly, not through peek(), because blanks inside a string belong to it.
      if (at_ >= text_.size()) fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) fail("unterminated escape");
      const char e = text_[at_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) fail("short \\u escape");
          appendUtf8(out, static_cast<std::uint32_t>(std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16)));
          at_ += 4;
          break;
        }
        default:
          out += e;  // \" \\ \/
      }
    }
  }

  Json next() {
    Json value;
    const char c = peek();
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++at_;
      // The empty object is settled before the loop, which demands a key each time round; a comma
      // right before the closing brace therefore fails.
      if (peek() == '}') {
        ++at_;
        return value;
      }
      for (;;) {
        // Each key is pushed with its value following into `items`, which keeps the two lists
        // parallel for Json::find. Repeated keys are all kept, and find returns the first.
        value.keys.push_back(string());
        expect(':');
        value.items.push_back(next());
        if (peek() == '}') break;
        expect(',');
      }
      ++at_;
    } else if (c == '[') {
      value.kind = Json::Kind::Array;
      ++at_;
      if (peek() == ']') {
        ++at_;
        return value;
      }
      for (;;) {
        value.items.push_back(next());
        if (peek() == ']') break;
        expect(',');
      }
      ++at_;
    } else if (c == '"') {
      value.kind = Json::Kind::String;
      value.text = string();
    } else if (c == 't' || c == 'f') {
      value.kind = Json::Kind::Bool;
      value.boolean = c == 't';
      word(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      word("null");
    } else {
      value.kind = Json::Kind::Number;
      const std::size_t start = at_;
      while (at_ < text_.size() && std::string_view("+-.eE0123456789").find(text_[at_]) != std::string_view::npos)
        ++at_;
      // An empty run means that the character starts no kind of value.
      if (at_ == start) fail("unexpected character");
      value.text = std::string(text_.substr(start, at_ - start));
    }
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Json parseJson(std::string_view text) { return Reader(text).document(); }

}  // namespace treetest
