// Bytes of untrusted text shown in a one-line diagnostic, between single
// quotes: printable ASCII as it is, anything else (a newline, an escape
// sequence) as \xNN, so that what the user typed can neither break the line
// nor drive the terminal. The quote and the backslash are shown as \' and \\,
// so that the quoting stays unambiguous and still reads as the text.
#pragma once

#include <string>
#include <string_view>

namespace tree {

inline void appendVisible(std::string& text, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\'' || c == '\\') {
    text += '\\';
    text += c;
    return;
  }
  if (byte >= 0x20 && byte < 0x7f) {
    text += c;
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  text += "\\x";
  text += kHex[byte >> 4];
  text += kHex[byte & 0xf];
}

inline std::string visible(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) appendVisible(text, c);
  return text;
}

}  // namespace tree
