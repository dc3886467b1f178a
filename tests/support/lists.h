// Input texts: a list of values written in a program's list form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/program.h"

namespace treetest {

// `values` as a complete list of `form`: a count first, or a 0 at the end.
inline std::string listOf(tree::ListForm form, const std::vector<std::int32_t>& values) {
  std::string text;
  text.reserve(values.size() * 12 + 16);
  if (form == tree::ListForm::Counted) text += std::to_string(values.size());
  for (const std::int32_t v : values) {
    if (!text.empty()) text += ' ';
    text += std::to_string(v);
  }
  if (form != tree::ListForm::Counted) text += text.empty() ? "0" : " 0";
  return text + "\n";
}

inline std::string countedInput(const std::vector<std::int32_t>& values) {
  return listOf(tree::ListForm::Counted, values);
}

}  // namespace treetest
