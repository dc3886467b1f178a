// A small JSON reader, enough for what `dot -Tjson` writes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace treetest {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string, or a number as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The member `key` of an object, or nullptr.
  const Json* find(std::string_view key) const {
    for (const auto& [name, value] : members)
      if (name == key) return &value;
    return nullptr;
  }
};

// Throws std::runtime_error on text that is not one JSON value.
Json parseJson(std::string_view text);

}  // namespace treetest
