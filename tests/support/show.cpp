/*
 * Renders text for failure messages. describeDifference finds the first differing byte, cuts the
 * same byte range out of both texts and passes each cut through quoted, so escapes lengthen the
 * output without shifting the reported offset.
 */
#include "tests/support/show.h"

#include <algorithm>
#include <cstdio>

namespace treetest {

std::string quoted(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '"':
        shown += "\\\"";
        break;
      case '\\':
        shown += "\\\\";
        break;
      default:
        // The casts matter where char is signed: byte 0xe9 would otherwise be negative and format
        // as \xffffffe9, too long for hex.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
          shown += hex;
        } else {
          shown += c;
        }
    }
  }
  return shown + "\"";
}

std::string describeDifference(std::string_view expected, std::string_view actual) {
  if (expected == actual) return {};
  // The four-iterator form stops at the end of the shorter text, so "ab" against "abc" differs at
  // byte 2.
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto at = static_cast<std::size_t>(e - expected.begin());
  // A window around the first difference keeps huge outputs readable.
  constexpr std::size_t kBefore = 60, kAfter = 200;
  // With the difference at byte 100, both windows start at byte 40 and end before byte 300.
  const std::size_t from = at > kBefore ? at - kBefore : 0;
  auto window = [&](std::string_view text) {
    std::string shown = from > 0 ? "..." : "";
    shown += quoted(text.substr(std::min(from, text.size()), kBefore + kAfter));
    if (text.size() > from + kBefore + kAfter) shown += "...";
    return shown;
  };
  std::string report = "first difference at byte " + std::to_string(at) + " (expected " +
                       std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) + ")\n";
  report += "  expected: " + window(expected) + "\n";
  report += "  actual:   " + window(actual) + "\n";
  (void)a;
  return report;
}

}  // namespace treetest
