// bst-smaller-sums: reads a counted list into a plain search tree, draws and
// lists it, rewrites every value from the running sum of the values before it
// in order corrected by equal-value counts, then prints a separator and draws
// and lists the tree again. Always exits with status 1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/run/input.h"
#include "toolkit/run/program.h"
#include "toolkit/show/draw.h"
#include "toolkit/show/listing.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/search_tree.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};
constexpr DrawStyle kStyle{IndentUnit::Tab, KeyEnd::KeyNoNewline};

// What the picture (--dot) says became of the values.
constexpr std::string_view kRewritten =
    "each value replaced by the sum of the values before it in order,\nless the value once for each node before it, "
    "outside its left subtree,\nwhose new value equals it";

SearchTree unos(Arena& arena, Input& in) { return readSearchTree(arena, in, kOrder); }

void stampaj(Output& out, Node* root) { listPreOrder(out, root, "", "\n"); }

// The rewrite counts, for each record X holding v as the walk reaches it, T
// (records holding v in the whole tree), R (in X's right subtree) and L (in its
// left), and gives X the running sum less v * (T - 1 - L - R).
//
// Those counts need no search of the tree. When X is reached, the records
// already rewritten are exactly those before X in order outside X's left
// subtree. The records not yet rewritten that hold v are X and its later
// duplicates, and the later duplicates all lie in X's right subtree (counted
// in R) while the left subtree holds only smaller values (L = 0). So
// T - 1 - L - R is the number of rewritten records whose new value is v at
// that moment, which a tally per value, kept as records are rewritten, gives.
//
// Only the old values are ever asked about, so the tally is kept for the
// distinct old values alone. The records lie in in-order, so a record's place
// gives the slot of its old value; a new value is found by binary search.
void transform(const SearchTree& built) {
  const std::span<const Node> records = built.records;
  std::vector<std::int32_t> distinct;  // the old values in order, each once
  std::vector<std::uint32_t> slotAt;   // the slot in `distinct` of each record's old value
  slotAt.reserve(records.size());
  for (const Node& record : records) {
    if (distinct.empty() || distinct.back() != record.val) distinct.push_back(record.val);
    slotAt.push_back(static_cast<std::uint32_t>(distinct.size() - 1));
  }
  std::vector<std::int32_t> holding(distinct.size(), 0);  // rewritten records now holding each distinct value
  const auto oldSlot = [&](const Node& node) { return slotAt[static_cast<std::size_t>(&node - records.data())]; };

  // Each record's tally is taken as the walk reaches it, before its left
  // subtree is rewritten, and used when the record's turn comes.
  std::vector<std::int32_t> earlier;  // per record reached and waiting, innermost last
  std::int32_t sum = 0;
  inOrder(
      built.root, [&](Node& node) { earlier.push_back(holding[oldSlot(node)]); },
      [&](Node& node) {
        const std::int32_t old = node.val;
        node.val = wrappingSub(sum, wrappingMul(old, earlier.back()));
        earlier.pop_back();
        sum = wrappingAdd(sum, old);
        const auto found =
            static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), node.val) - distinct.begin());
        if (found < distinct.size() && distinct[found] == node.val) ++holding[found];
      });
}

int run(Input& in, Output& out) {
  Arena arena;
  const SearchTree built = unos(arena, in);
  if (out.dot) {
    writeGraph(out, built.root, [&built] { transform(built); });
    return 1;
  }
  vizuelniPrikaz(out, built.root, 0, kStyle);
  stampaj(out, built.root);
  transform(built);
  writeText(out, "================\n");
  vizuelniPrikaz(out, built.root, 0, kStyle);
  stampaj(out, built.root);
  return 1;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "bst-smaller-sums",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "4 5 3 5 1",
    .prints =
        "Draws and lists the search tree, replaces every value by the sum of the values before it in "
        "order corrected by counts of the records holding the same value, and draws and lists the tree "
        "again. A sorted list builds a tree as deep as the list is long, so its drawing grows with the "
        "square of the length: 10,000 sorted values draw 200 MB.",
    .normalStatus = 1,
    .builds = tree::Builds::SearchTree,
    .order = kOrder,
    .drawsTree = true,
    .rewrites = true,
    .title = kRewritten,
};
}
