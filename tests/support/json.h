// A small JSON reader, enough for what `dot -Tjson` writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace treetest {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;               // a string, or a number as written
  std::vector<Json> items;        // an array's items, or an object's values
  std::vector<std::string> keys;  // an object's keys, one for each of `items`

  // The member `key` of an object, or nullptr.
  const Json* find(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &items[i];
    return nullptr;
  }
};

// Throws std::runtime_error on text that is not one JSON value.
Json parseJson(std::string_view text);

}  // namespace treetest
