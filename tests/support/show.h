// Making invisible bytes visible when a test shows text.
#pragma once

#include <string>
#include <string_view>

namespace treetest {

// `text` as a double-quoted C string literal: newline, tab and other control
// bytes escaped, so that trailing blanks and a missing final newline show.
std::string quoted(std::string_view text);

// Empty when equal; otherwise where the first differing byte is and both
// texts around it, quoted.
std::string describeDifference(std::string_view expected, std::string_view actual);

}  // namespace treetest
