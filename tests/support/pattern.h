// Regular expressions for the tests, in ECMAScript syntax. <regex> is
// included in pattern.cpp alone: each file that instantiates its templates
// takes GCC some twenty seconds more to compile, so they are built once here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace treetest {

// One match and its groups, copied out of the text: [0] is what the whole
// pattern matched, [n] group n. A group that took no part in the match reads
// as empty and is not matched(); a Match that found nothing is false.
class Match {
 public:
  Match() = default;
  Match(std::vector<std::string> groups, std::vector<bool> matched)
      : groups_(std::move(groups)), matched_(std::move(matched)) {}

  explicit operator bool() const { return !groups_.empty(); }
  const std::string& operator[](std::size_t group) const { return groups_.at(group); }
  bool matched(std::size_t group) const { return group < matched_.size() && matched_[group]; }
  const std::string& str() const { return (*this)[0]; }

 private:
  std::vector<std::string> groups_;
  std::vector<bool> matched_;
};

class Pattern {
 public:
  // Throws std::regex_error where `expression` is no regular expression.
  explicit Pattern(const std::string& expression);
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  // The pattern matching all of `text`.
  Match match(std::string_view text) const;
  // Its first match anywhere in `text`.
  Match search(std::string_view text) const;
  // Each match in `text`, from left to right, none overlapping.
  std::vector<Match> every(std::string_view text) const;
  // The pieces of `text` between its matches, as std::regex's token iterator
  // gives them: an empty piece before a match is kept, an empty one after
  // the last match is not, and a text with no match is one piece, itself
  // (the empty text too).
  std::vector<std::string> split(std::string_view text) const;

 private:
  struct Compiled;
  std::unique_ptr<const Compiled> compiled_;
};

// A pattern matching `text` and nothing else: a backslash before each
// character that ECMAScript reads as more than itself.
std::string literally(std::string_view text);

}  // namespace treetest
