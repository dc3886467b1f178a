// Finger insertion against the specified insertions: dodajByFinger must build
// exactly dodaj's tree (shape and factors) and ubaciByFinger exactly ubaci's
// (shape and heights), after every insertion, and both the recursive
// references' trees, under each order the digit programs use and its mirror.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/climb_watch.h"
#include "tests/support/gate_modes.h"
#include "tests/support/lists.h"
#include "tests/support/reference_avl.h"
#include "tests/support/rounds.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/fast/lockstep.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/input.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/keyed_node.h"

namespace {

using namespace tree;
namespace ref = treetest::reference;

// A record that keeps its key in a field of its own name, as
// digit-avl-stages's does, reached through its own entryKey.
struct OwnKeyNode {
  std::int32_t val;
  std::int32_t h;
  std::int32_t sod;  // wide enough for the keys of StopAtZeroDigit, which may be any value
  OwnKeyNode* left;
  OwnKeyNode* right;
};

std::int32_t entryKey(const OwnKeyNode& node, const KeyOrder& /*order*/) { return node.sod; }

OwnKeyNode* ownKeyLeaf(Arena& arena, std::int32_t val, const KeyOrder& order) {
  auto* node = makeRecord<OwnKeyNode>(arena);
  node->val = val;
  node->h = 1;
  node->sod = keyOf(order, val);
  return node;
}

// "(val:field left right)", "." for an empty link.
template <class Record, class Field>
void appendShape(const Record* node, Field field, std::string& out) {
  if (node == nullptr) {
    out += '.';
    return;
  }
  out += '(';
  out += std::to_string(node->val);
  out += ':';
  out += std::to_string(field(*node));
  out += ' ';
  appendShape(node->left, field, out);
  out += ' ';
  appendShape(node->right, field, out);
  out += ')';
}

template <class Record, class Field>
std::string shapeWith(const Record* node, Field field) {
  std::string out;
  appendShape(node, field, out);
  return out;
}

template <class Record>
std::string balShape(const Record* node) {
  return shapeWith(node, [](const auto& n) { return static_cast<int>(n.bal); });
}

template <class Record>
std::string heightShape(const Record* node) {
  return shapeWith(node, [](const auto& n) { return static_cast<int>(n.h); });
}

// The orders of digit-avl-lastlevel, -leaves, -drawn and -stages, each also
// descending and with the other tie side.
treetest::NamedOrders fingerOrders() {
  std::vector<std::pair<std::string, KeyOrder>> orders;
  const std::pair<std::string, DigitSumRule> rules[] = {{"stop at zero digit", DigitSumRule::StopAtZeroDigit},
                                                        {"signed", DigitSumRule::Signed},
                                                        {"positive only", DigitSumRule::PositiveOnly}};
  for (const auto& [ruleName, rule] : rules)
    for (const Direction direction : {Direction::Ascending, Direction::Descending})
      for (const TieSide tie : {TieSide::TieRight, TieSide::TieLeft})
        orders.push_back({ruleName + (direction == Direction::Ascending ? ", ascending" : ", descending") +
                              (tie == TieSide::TieRight ? ", tie right" : ", tie left"),
                          KeyOrder{digitSum(rule), direction, tie}});
  return orders;
}

// The references' random lists, and longer ones in which each key class
// holds many records, so that rotations far above a finger leave other
// classes' paths stale; keys of StopAtZeroDigit below -128 have no finger.
treetest::NamedLists fingerLists() {
  auto lists = treetest::randomLists();
  lists.push_back({"many per class", [](std::mt19937& r) { return treetest::drawnValues(r, -5000, 5000, 1500); }});
  lists.push_back({"few classes", [](std::mt19937& r) { return treetest::drawnValues(r, -30, 30, 800); }});
  lists.push_back({"sorted, many per class", [](std::mt19937& r) {
                     std::vector<std::int32_t> values = treetest::drawnValues(r, -3000, 3000, 1200);
                     std::sort(values.begin(), values.end());
                     if (r() % 2 == 0) std::reverse(values.begin(), values.end());
                     return values;
                   }});
  // Bursts of two neighbouring classes (keys 3 and 4): a record often hangs
  // past its finger, below the other class's records, and the double
  // rotations lift the new record itself or one between it and the top.
  lists.push_back({"neighbouring classes in bursts", [](std::mt19937& r) {
                     std::vector<std::int32_t> values;
                     while (values.size() < 700) {
                       const bool four = r() % 2 == 0;
                       for (int burst = 1 + static_cast<int>(r() % 12); burst > 0; --burst)
                         values.push_back(static_cast<std::int32_t>((four ? 4 : 3) + 9 * (r() % 4)));
                     }
                     return values;
                   }});
  lists.push_back({"classes in turn", [](std::mt19937& r) {
                     std::vector<std::int32_t> values;
                     values.reserve(1000);
                     const int classes = 2 + static_cast<int>(r() % 9);
                     for (int i = 0; i < 1000; ++i) values.push_back(1 + static_cast<std::int32_t>(i % classes) * 9);
                     return values;
                   }});
  return lists;
}

// Short lists are compared after every insertion, long ones (whose trees
// take long to print) after every 29th and at the end.
bool compared(std::size_t i, std::size_t count) { return count <= 200 || i % 29 == 0 || i + 1 == count; }

TEST(QuickKeyOf, AgreesWithKeyOfUnderEveryRule) {
  std::vector<std::int32_t> values = {
      0,      1,        -1,        9,         -9,         10,         -10,         9999,      -9999,     10000,
      -10000, 99999999, -99999999, 100000000, -100000000, 1999999999, -1999999999, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  std::mt19937 random(4);
  for (int i = 0; i < 200000; ++i) values.push_back(static_cast<std::int32_t>(random()));
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<std::int32_t>(random() % 200001) - 100000);
  for (const DigitSumRule rule : {DigitSumRule::StopAtZeroDigit, DigitSumRule::Signed, DigitSumRule::PositiveOnly}) {
    const KeyOrder order{digitSum(rule), Direction::Ascending, TieSide::TieRight};
    for (const std::int32_t v : values) ASSERT_EQ(quickKeyOf(order, v), keyOf(order, v)) << v;
  }
  const KeyOrder byValue{Value, Direction::Ascending, TieSide::TieRight};
  EXPECT_EQ(quickKeyOf(byValue, -12345), -12345);
}

// Each finger insertion with the specified insertion it must reproduce, its
// record, a leaf of it, the recursive reference and the tree's printed shape.
struct ByDodaj {
  using Record = KeyedBalanceNode;
  static constexpr unsigned kSeed = 1919;
  static Record* leaf(Arena& arena, std::int32_t v, const KeyOrder& order) { return keyedBalanceLeaf(arena, v, order); }
  static void plain(Record*& root, Record* leaf, const KeyOrder& order) { dodaj(root, leaf, order); }
  static void byFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
    dodajByFinger(root, leaf, order, fingers);
  }
  static void reference(ref::AvlTree& tree, std::int32_t v, const KeyOrder& order) {
    ref::balanceInsert(tree, tree.root, v, order);
  }
  template <class Node>
  static std::string shape(const Node* root) {
    return balShape(root);
  }
};

// On KeyedHeightNode, and on the record that keeps its key under a name of
// its own.
template <class R>
struct ByUbaci {
  using Record = R;
  static constexpr unsigned kSeed = 2019;
  static Record* leaf(Arena& arena, std::int32_t v, const KeyOrder& order) {
    if constexpr (std::is_same_v<Record, OwnKeyNode>) {
      return ownKeyLeaf(arena, v, order);
    } else {
      return keyedHeightLeaf(arena, v, order);
    }
  }
  static void plain(Record*& root, Record* leaf, const KeyOrder& order) { root = ubaci(root, leaf, order); }
  static void byFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
    ubaciByFinger(root, leaf, order, fingers);
  }
  static void reference(ref::AvlTree& tree, std::int32_t v, const KeyOrder& order) {
    tree.root = ref::heightInsert(tree, tree.root, v, order);
  }
  // With any record whose tilt is not its balance named after the shape.
  template <class Node>
  static std::string shape(const Node* root) {
    return heightShape(root) + treetest::tiltFault(root);
  }
};

template <class Scheme>
class FingerInsertionOf : public ::testing::Test {};

using Schemes = ::testing::Types<ByDodaj, ByUbaci<KeyedHeightNode>, ByUbaci<OwnKeyNode>>;

// Names the schemes in the test names.
struct SchemeName {
  template <class Scheme>
  static std::string GetName(int /*index*/) {
    if (std::is_same_v<Scheme, ByDodaj>) return "dodaj";
    return std::is_same_v<Scheme, ByUbaci<KeyedHeightNode>> ? "ubaci" : "ubaciOnItsOwnKey";
  }
};

TYPED_TEST_SUITE(FingerInsertionOf, Schemes, SchemeName);

TYPED_TEST(FingerInsertionOf, BuildsTheSpecifiedTreeAfterEveryInsertion) {
  using Scheme = TypeParam;
  using Record = typename Scheme::Record;
  std::mt19937 random(Scheme::kSeed);
  treetest::forRoundsOfLists(fingerOrders(), fingerLists(), random, 4, [&](const auto& order, const auto& values) {
    Arena arena;
    Record* plain = nullptr;
    Record* fingered = nullptr;
    KeyFingers<Record> fingers(arena);
    ref::AvlTree reference;
    for (std::size_t i = 0; i < values.size(); ++i) {
      Scheme::plain(plain, Scheme::leaf(arena, values[i], order), order);
      Scheme::byFinger(fingered, Scheme::leaf(arena, values[i], order), order, fingers);
      Scheme::reference(reference, values[i], order);
      if (!compared(i, values.size())) continue;
      const std::string expected = Scheme::shape(plain);
      ASSERT_EQ(Scheme::shape(fingered), expected) << "after value " << i << " of " << values.size();
      ASSERT_EQ(Scheme::shape(reference.root), expected) << "after value " << i;
    }
  });
}

// Each class's way, kept across insertions, ends at the class's new record,
// hung from the record before it on the side the way names: the climbs
// rewrite the way below a rotation from the rotation itself, and a slip there
// would cost every later insertion of the class a descent, which no tree
// shows.
TYPED_TEST(FingerInsertionOf, EndsEachWayAtTheNewRecord) {
  using Scheme = TypeParam;
  using Record = typename Scheme::Record;
  std::mt19937 random(Scheme::kSeed + 1);
  treetest::forRoundsOfLists(fingerOrders(), fingerLists(), random, 2, [&](const auto& order, const auto& values) {
    Arena arena;
    Record* root = nullptr;
    KeyFingers<Record> fingers(arena);
    for (std::size_t i = 0; i < values.size(); ++i) {
      Record* const leaf = Scheme::leaf(arena, values[i], order);
      Scheme::byFinger(root, leaf, order, fingers);
      const std::int64_t slot = std::int64_t{entryKey(*leaf, order)} - KeyFingers<Record>::kLowestKey;
      if (slot < 0 || slot >= KeyFingers<Record>::kClasses) continue;  // no finger: the specified insertion
      const Way<Record>& way = fingers.byKey[slot]->way;
      ASSERT_GT(way.depth, 0) << "after value " << i;
      ASSERT_EQ(way.nodes[way.depth - 1], leaf) << "after value " << i;
      Record* const above = way.depth == 1 ? root : child(*way.nodes[way.depth - 2], way.sides[way.depth - 2]);
      ASSERT_EQ(above, leaf) << "after value " << i;
    }
  });
}

std::vector<std::int32_t> sorted(std::vector<std::int32_t> values, bool ascending) {
  std::sort(values.begin(), values.end());
  if (!ascending) std::reverse(values.begin(), values.end());
  return values;
}

// Long lists whose trees grow deep, compared once at the end: the climb
// stops where the specified one does also when stale paths run long.
TEST(FingerInsertion, AgreesOnLongListsOfEveryKind) {
  const KeyOrder orders[] = {
      {digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight},
      {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight},
      {digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft},
      {digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieRight},
  };
  std::mt19937 random(77);
  const std::int32_t n = 60000;
  const std::vector<std::pair<std::string, std::vector<std::int32_t>>> lists = {
      {"random", treetest::drawnValues(random, -n, n - 1, n)},
      {"ascending", sorted(treetest::drawnValues(random, -n, n - 1, n), true)},
      {"descending", sorted(treetest::drawnValues(random, -n, n - 1, n), false)},
      {"one value", std::vector<std::int32_t>(static_cast<std::size_t>(n), 123)},
  };
  for (const KeyOrder& order : orders) {
    for (const auto& [listName, values] : lists) {
      SCOPED_TRACE(listName);
      Arena arena;
      KeyedBalanceNode* balancePlain = nullptr;
      KeyedBalanceNode* balanceFingered = nullptr;
      KeyFingers<KeyedBalanceNode> balanceFingers(arena);
      KeyedHeightNode* heightPlain = nullptr;
      KeyedHeightNode* heightFingered = nullptr;
      KeyFingers<KeyedHeightNode> heightFingers(arena);
      for (const std::int32_t v : values) {
        dodaj(balancePlain, keyedBalanceLeaf(arena, v, order), order);
        dodajByFinger(balanceFingered, keyedBalanceLeaf(arena, v, order), order, balanceFingers);
        heightPlain = ubaci(heightPlain, keyedHeightLeaf(arena, v, order), order);
        ubaciByFinger(heightFingered, keyedHeightLeaf(arena, v, order), order, heightFingers);
      }
      EXPECT_EQ(balShape(balanceFingered), balShape(balancePlain));
      EXPECT_EQ(heightShape(heightFingered), heightShape(heightPlain));
    }
  }
}

// Every key with a finger goes in by it, and a key without one by the
// specified insertion. The trees are the same either way, so a finger
// insertion switched off is seen here alone.
TEST(FingerInsertion, TakesTheFingerOfEveryKeyThatHasOne) {
  std::mt19937 random(5);
  const std::vector<std::int32_t> fewKeys = treetest::drawnValues(random, -30, 30, 800);
  for (const auto& [orderName, order] : fingerOrders()) {
    SCOPED_TRACE(orderName);
    hooks::witness = hooks::Witness{};
    Arena arena;
    KeyedBalanceNode* balanceRoot = nullptr;
    KeyFingers<KeyedBalanceNode> balanceFingers(arena);
    KeyedHeightNode* heightRoot = nullptr;
    KeyFingers<KeyedHeightNode> heightFingers(arena);
    for (const std::int32_t v : fewKeys) {
      dodajByFinger(balanceRoot, keyedBalanceLeaf(arena, v, order), order, balanceFingers);
      ubaciByFinger(heightRoot, keyedHeightLeaf(arena, v, order), order, heightFingers);
    }
    EXPECT_EQ(hooks::witness[hooks::Taken::Finger], 2 * fewKeys.size());
    EXPECT_EQ(hooks::witness[hooks::Taken::WithoutFinger], 0U);
  }
  // Under StopAtZeroDigit a value below -9 is its own key, past the fingers' range.
  const KeyOrder stopAtZero{digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight};
  hooks::witness = hooks::Witness{};
  Arena arena;
  KeyedBalanceNode* root = nullptr;
  KeyFingers<KeyedBalanceNode> fingers(arena);
  for (const std::int32_t v : treetest::drawnValues(random, -5000, -200, 300))
    dodajByFinger(root, keyedBalanceLeaf(arena, v, stopAtZero), stopAtZero, fingers);
  EXPECT_EQ(hooks::witness[hooks::Taken::Finger], 0U);
  EXPECT_EQ(hooks::witness[hooks::Taken::WithoutFinger], 300U);
}

// Decides each batch from a fixed script of bits, so that the own keys of
// some batches descend in lockstep and those of the next do not, as a timing
// gate may switch them.
struct ScriptedGate {
  std::uint32_t script = 0;  // bit i: whether batch i mod 32 descends in lockstep
  int batch = 0;
  bool begin(bool /*full*/) { return (script >> (batch++ % 32) & 1U) != 0; }
  void end(bool /*full*/) {}
};

// A zero-terminated list behind a descriptor that gives `chunk` bytes a read
// (0: whole buffers), so that the reader's batches end wherever the bytes at
// hand do, as they do on a pipe.
class ListBehindDescriptor {
 public:
  ListBehindDescriptor(const std::vector<std::int32_t>& values, std::size_t chunk) : fd_(::memfd_create("list", 0)) {
    const std::string text = treetest::listOf(ListForm::ZeroTerminated, values);
    EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd_, 0, SEEK_SET);
    in = inputFromDescriptor(fd_);
    in.chunk = chunk;
  }
  ~ListBehindDescriptor() { ::close(fd_); }
  ListBehindDescriptor(const ListBehindDescriptor&) = delete;
  ListBehindDescriptor& operator=(const ListBehindDescriptor&) = delete;

 private:
  int fd_;

 public:
  Input in;
};

// The tree OwnKeyGroups builds of `values` under `kOrder`, in batches of
// `Capacity` read from a descriptor of `chunk` bytes a read, gated by `gate`.
template <KeyOrder kOrder, std::size_t Capacity, class Gate>
std::string groupedShape(const std::vector<std::int32_t>& values, std::size_t chunk, Gate gate) {
  ListBehindDescriptor list(values, chunk);
  Arena arena;
  KeyFingers<KeyedBalanceNode> fingers(arena);
  const auto leaf = [&fingers](std::int32_t v) { return keyedBalanceLeaf(fingers, v, kOrder); };
  const auto builder =
      std::make_unique<OwnKeyGroups<kOrder, KeyedBalanceNode, decltype(leaf), Capacity, Gate>>(fingers, leaf, gate);
  readUntilZeroInBatches<Capacity>(list.in, *builder);
  EXPECT_EQ(list.in.problem, "");
  return balShape(builder->root());
}

// dodaj's tree of `values`, each leaf made as the programs make theirs.
std::string plainShape(const std::vector<std::int32_t>& values, const KeyOrder& order) {
  Arena arena;
  KeyedBalanceNode* root = nullptr;
  for (const std::int32_t v : values) dodaj(root, keyedBalanceLeaf(arena, v, order), order);
  return balShape(root);
}

// The lists on which own keys (those without a finger) meet each other and
// the keys with fingers: scattered over the whole range, negatives alone
// (each its own key under StopAtZeroDigit), signs in turn, runs of one value
// between fresh ones, sorted runs that hang one batch's own keys at one
// place, so that the ways found ahead go stale, and lengths that end a list
// inside a batch.
treetest::NamedLists ownKeyLists() {
  auto lists = treetest::randomLists();
  const auto length = [](std::mt19937& r) { return 700 + static_cast<int>(r() % 97); };
  lists.push_back(
      {"whole range", [=](std::mt19937& r) { return treetest::drawnValues(r, INT32_MIN, INT32_MAX, length(r)); }});
  lists.push_back({"negatives", [=](std::mt19937& r) { return treetest::drawnValues(r, INT32_MIN, -1, length(r)); }});
  lists.push_back({"signs in turn", [=](std::mt19937& r) {
                     std::vector<std::int32_t> values = treetest::drawnValues(r, 1, INT32_MAX, length(r));
                     for (std::size_t i = 0; i < values.size(); i += 2) values[i] = -values[i];
                     return values;
                   }});
  lists.push_back({"repeats and fresh values in turn", [=](std::mt19937& r) {
                     std::vector<std::int32_t> values;
                     while (static_cast<int>(values.size()) < length(r)) {
                       const std::vector<std::int32_t> fresh =
                           treetest::drawnValues(r, -5000, 5000, 1 + static_cast<int>(r() % 40));
                       values.insert(values.end(), fresh.begin(), fresh.end());
                       values.insert(values.end(), 1 + r() % 40, fresh.back());
                     }
                     return values;
                   }});
  lists.push_back({"sorted negatives", [=](std::mt19937& r) {
                     return sorted(treetest::drawnValues(r, -100000, -1, length(r)), r() % 2 == 0);
                   }});
  lists.push_back({"close negatives", [=](std::mt19937& r) { return treetest::drawnValues(r, -400, 60, length(r)); }});
  return lists;
}

template <KeyOrder kOrder>
void expectGroupedTreesAreDodajs(std::mt19937& random) {
  for (const auto& [listName, generate] : ownKeyLists()) {
    SCOPED_TRACE(listName);
    for (int round = 0; round < 4; ++round) {
      const std::vector<std::int32_t> values = generate(random);
      const std::string expected = plainShape(values, kOrder);
      const std::size_t chunk = round % 2 == 0 ? 0 : 61 + random() % 300;
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      ASSERT_EQ((groupedShape<kOrder, 8>(values, chunk, ScriptedGate{static_cast<std::uint32_t>(random())})), expected)
          << "scripted, batches of 8";
      for (const treetest::ForcedGate& gate : treetest::kForcedGates) {
        const hooks::ScopedGateMode forced(gate.mode);
        ASSERT_EQ((groupedShape<kOrder, kOwnKeyBatch>(values, chunk, PrefetchGate{})), expected) << gate.name;
      }
    }
  }
}

// The grouped build is dodaj's, record for record, under digit-avl-lastlevel's
// order and its mirrors, under an order that gives every key its own (ways
// that TieReject refuses among them), whichever batches the gate descends in
// lockstep and wherever the bytes at hand cut the batches.
TEST(OwnKeyGroups, BuildDodajsTreeRecordForRecord) {
  std::mt19937 random(9);
  using enum DigitSumRule;
  expectGroupedTreesAreDodajs<KeyOrder{digitSum(StopAtZeroDigit), Direction::Ascending, TieSide::TieRight}>(random);
  expectGroupedTreesAreDodajs<KeyOrder{digitSum(StopAtZeroDigit), Direction::Descending, TieSide::TieLeft}>(random);
  expectGroupedTreesAreDodajs<KeyOrder{digitSum(Signed), Direction::Ascending, TieSide::TieRight}>(random);
  expectGroupedTreesAreDodajs<KeyOrder{Value, Direction::Ascending, TieSide::TieReject}>(random);
  expectGroupedTreesAreDodajs<KeyOrder{Value, Direction::Descending, TieSide::TieRight}>(random);
}

// Own keys descend in lockstep and go in by the ways found, and those whose
// ways went stale descend afresh; keys with fingers never descend ahead, and
// a gate that says no descends nothing. The trees are the same either way,
// so a grouping switched off is seen here alone.
TEST(OwnKeyGroups, TakeTheWaysFoundAheadWhereTheyStillLead) {
  constexpr KeyOrder order{digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight};
  std::mt19937 random(6);
  const std::vector<std::int32_t> scattered = treetest::drawnValues(random, INT32_MIN, -200, 20000);
  const std::vector<std::int32_t> falling = sorted(scattered, false);
  const std::vector<std::int32_t> fingered = treetest::drawnValues(random, 1, 1000000, 20000);
  using hooks::GateMode;
  using hooks::Taken;
  struct Row {
    const char* name;
    const std::vector<std::int32_t>& values;
    GateMode mode;
    double leastPlanned, mostPlanned;  // shares of the values that went in by their ways found ahead
    double leastRedone, mostRedone;    // and of those whose ways went stale
    bool byFingers;                    // whether every value went in by its finger
  };
  const Row rows[] = {{"scattered", scattered, GateMode::AlwaysLockstep, 0.95, 1.0, 0.0, 0.05, false},
                      {"scattered", scattered, GateMode::AlwaysPlain, 0.0, 0.0, 0.0, 0.0, false},
                      {"falling", falling, GateMode::AlwaysLockstep, 0.0, 0.1, 0.9, 1.0, false},
                      {"fingered", fingered, GateMode::AlwaysLockstep, 0.0, 0.0, 0.0, 0.0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.mode == GateMode::AlwaysPlain ? ", plain" : ", lockstep"));
    const hooks::ScopedGateMode forced(row.mode);
    groupedShape<order, kOwnKeyBatch>(row.values, 0, PrefetchGate{});
    const auto share = [&](Taken taken) {
      return static_cast<double>(hooks::witness[taken]) / static_cast<double>(row.values.size());
    };
    EXPECT_GE(share(Taken::OwnKeyPlanned), row.leastPlanned);
    EXPECT_LE(share(Taken::OwnKeyPlanned), row.mostPlanned);
    EXPECT_GE(share(Taken::OwnKeyRedone), row.leastRedone);
    EXPECT_LE(share(Taken::OwnKeyRedone), row.mostRedone);
    EXPECT_EQ(hooks::witness[Taken::OwnKeysGrouped] > 0, row.leastPlanned + row.leastRedone > 0);
    EXPECT_EQ(hooks::witness[Taken::Finger], row.byFingers ? row.values.size() : 0U);
  }
}

}  // namespace
