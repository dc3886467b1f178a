// Rounds of random lists under each of several key orders, the loop the
// insertion tests share.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/lists.h"
#include "toolkit/tree/order.h"

namespace treetest {

using NamedOrders = std::vector<std::pair<std::string, tree::KeyOrder>>;
using NamedLists = std::vector<std::pair<std::string, ListGenerator>>;

// Calls `check(order, values)` for `rounds` lists of each kind of `lists`
// under each of `orders`, the lists drawn in turn from `random`, each call
// traced with the names of its order and its kind. Stops at the first fatal
// failure, which names the list.
template <class Check>
void forRoundsOfLists(const NamedOrders& orders, const NamedLists& lists, std::mt19937& random, int rounds,
                      const Check& check) {
  for (const auto& [orderName, order] : orders) {
    for (const auto& [listName, generate] : lists) {
      SCOPED_TRACE(orderName + ", " + listName);
      for (int round = 0; round < rounds; ++round) {
        check(order, generate(random));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace treetest
