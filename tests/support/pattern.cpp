/*
 * Wraps std::regex so that its users need only the header. A Pattern compiles its expression once,
 * and each query runs that over the caller's text and copies the results into strings of their
 * own. Nothing returned points into the text, which need only live through the call.
 */
#include "tests/support/pattern.h"

#include <regex>

namespace treetest {

struct Pattern::Compiled {
  std::regex regex;
};

namespace {

// An unmatched group and one that matched nothing both give an empty string, so the flag is kept
// beside it.
Match copied(const std::cmatch& found) {
  std::vector<std::string> groups;
  std::vector<bool> matched;
  for (const std::csub_match& group : found) {
    groups.push_back(group.str());
    matched.push_back(group.matched);
  }
  return {std::move(groups), std::move(matched)};
}

}  // namespace

Pattern::Pattern(const std::string& expression)
    : compiled_(std::make_unique<const Compiled>(Compiled{std::regex(expression)})) {}
// Defaulted here, where Compiled is complete, because unique_ptr must be able to delete it. A
// moved-from Pattern holds no expression and must not be queried.
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

Match Pattern::match(std::string_view text) const {
  std::cmatch found;
  if (!std::regex_match(text.data(), text.data() + text.size(), found, compiled_->regex)) return {};
  return copied(found);
}

Match Pattern::search(std::string_view text) const {
  std::cmatch found;
  if (!std::regex_search(text.data(), text.data() + text.size(), found, compiled_->regex)) return {};
  return copied(found);
}

std::vector<Match> Pattern::every(std::string_view text) const {
  std::vector<Match> matches;
  for (auto it = std::cregex_iterator(text.data(), text.data() + text.size(), compiled_->regex);
       it != std::cregex_iterator(); ++it)
    matches.push_back(copied(*it));
  return matches;
}

std::vector<std::string> Pattern::split(std::string_view text) const {
  std::vector<std::string> pieces;
  // The -1 selects the text between matches: ",a," split at "," gives "" and "a".
  for (auto it = std::cregex_token_iterator(text.data(), text.data() + text.size(), compiled_->regex, -1);
       it != std::cregex_token_iterator(); ++it)
    pieces.push_back(it->str());
  return pieces;
}

std::string literally(std::string_view text) {
  static constexpr std::string_view kSpecial = R"(^$\.*+?()[]{}|-)";
  std::string pattern;
  for (const char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace treetest
