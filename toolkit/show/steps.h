// The trace of `PROGRAM --steps`: a line for each value taken from the list,
// in list order, told by the insertion itself as it goes (the specified
// insertions, through their observing hooks: dodaj of tree/node.h and
// avl/balance.h, ubaci of avl/height.h), never by a second rendering of it.
// With `--dot` each line becomes a graph of the whole tree after that step.
//
// The words are a contract that scripts and the tests read:
//
//   VALUE: root
//   VALUE: left child of PARENT              (or right child)
//   VALUE: refused, VALUE is in the tree already
//   ...; TOP out of balance (bal=+2), case RR: rotate left at TOP
//   ...; TOP out of balance (left h=3, right h=1), case LR: rotate left at CHILD, rotate right at TOP
//   OLD becomes NEW: WORDS                   (a rewrite, one line per record in the order it visits them)
//
// VALUE is followed by ` (key KEY)` where the order is by digit sum. In
// `rotate left at V`, V is the record that goes down and its right child
// rises; a double rotation is two, first at TOP's heavy child CHILD. The case
// names the side of TOP's heavy child, then the side of the heavy child's
// that rose. The balance-factor trees tell TOP's `bal`, the height-tracked
// ones the heights of TOP's two subtrees, when the climb found it out of
// balance.
//
// A line holds a few numbers, so the trace is linear in the list; a graph
// holds the whole tree, so `--steps --dot` grows with the square of the list.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/dot.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"
#include "toolkit/tree/search_tree.h"
#include "toolkit/tree/walk.h"

namespace tree {

// What one insertion did.
template <class Record>
struct StepNote {
  std::int32_t value = 0;
  const Record* added = nullptr;  // the new record; null when the value was refused
  // The record the new one hangs under, null at the root, and the side; for a
  // refused value, the record of equal key.
  const Record* parent = nullptr;
  Side side = Side::Left;
  // A rotation: the record found out of balance, its heavy child, on `deep`,
  // and for a double rotation the heavy child's child that rose to the top.
  const Record* top = nullptr;
  const Record* heavy = nullptr;
  const Record* lifted = nullptr;
  Side deep = Side::Left;
  std::int32_t deepHeight = 0;  // height-tracked trees: the height of top's deeper subtree
};

namespace steps {

inline std::string sideWord(Side side) { return side == Side::Left ? "left" : "right"; }
inline char sideLetter(Side side) { return side == Side::Left ? 'L' : 'R'; }

// What the climb of an AVL insertion tells (Unobserved, avl/links.h): where
// the leaf went and the rotation the climb made, read off the way it climbed
// and the tree after.
template <class Record>
struct NoteClimb {
  StepNote<Record>* note;

  template <class Path>
  void operator()(const Path& way, const Record* leaf, int rotated, Record* const& root) const {
    note->added = leaf;
    if (leaf == nullptr) {  // the way stops above the record of equal key
      note->parent = way.depth == 0 ? root : child(*way.nodes[way.depth - 1], way.sides[way.depth - 1]);
      return;
    }
    if (way.depth > 0) {
      note->parent = way.nodes[way.depth - 1];
      note->side = way.sides[way.depth - 1];
    }
    if (rotated < 0) return;
    // The top is never the leaf's parent, so its heavy child is on the way.
    note->top = way.nodes[rotated];
    note->heavy = way.nodes[rotated + 1];
    note->deep = way.sides[rotated];
    const Record* risen = rotated == 0 ? root : child(*way.nodes[rotated - 1], way.sides[rotated - 1]);
    if (risen != note->heavy) note->lifted = risen;
    if constexpr (HeightRecord<Record>) note->deepHeight = visina(risen);  // a rotation gives the top's height back
  }
};

// The line of one step (see the top of this file).
template <class Record>
std::string line(const StepNote<Record>& note, const KeyOrder& order) {
  const bool byDigits = order.keyRule.kind == KeyKind::DigitSum;
  const std::int32_t key = keyOf(order, note.value);
  std::string text = std::to_string(note.value);
  if (byDigits) text += " (key " + std::to_string(key) + ")";
  if (note.added == nullptr) {
    if (byDigits)
      return text + ": refused, key " + std::to_string(key) + " is in the tree already (" +
             std::to_string(note.parent->val) + ")";
    return text + ": refused, " + std::to_string(note.value) + " is in the tree already";
  }
  if (note.parent == nullptr) return text + ": root";
  text += ": " + sideWord(note.side) + " child of " + std::to_string(note.parent->val);
  if (note.top == nullptr) return text;
  const Side deep = note.deep;
  text += "; " + std::to_string(note.top->val) + " out of balance (";
  if constexpr (HeightRecord<Record>) {
    const std::int32_t left = deep == Side::Left ? note.deepHeight : note.deepHeight - 2;
    const std::int32_t right = deep == Side::Right ? note.deepHeight : note.deepHeight - 2;
    text += "left h=" + std::to_string(left) + ", right h=" + std::to_string(right);
  } else {
    text += deep == Side::Right ? "bal=+2" : "bal=-2";
  }
  text += "), case ";
  text += sideLetter(deep);
  text += sideLetter(note.lifted == nullptr ? deep : opposite(deep));
  text += ": ";
  // A rotation that lifts the child on `rising` turns the record the other way.
  const auto rotation = [](Side rising, const Record* at) {
    return "rotate " + sideWord(opposite(rising)) + " at " + std::to_string(at->val);
  };
  if (note.lifted != nullptr) text += rotation(opposite(deep), note.heavy) + ", ";
  return text + rotation(deep, note.top);
}

}  // namespace steps

// The trace of a run's insertions into the tree its record names
// (`out.steps`, run/program.h): each step's line, or with `out.dot` its
// graph, drawn as `--dot` draws the tree but labelled with the line, the new
// record outlined and the records its rotation moved marked.
template <class Record>
class StepTrace {
 public:
  explicit StepTrace(Output& out)
      : out_(out), program_(out.steps->name), tree_{'a', out.steps->order, out.steps->sum, out.steps->showsLevels} {}

  // The balance-factor or height-tracked insertion (avl/balance.h,
  // avl/height.h) of `value`, whose record `makeLeaf()` makes once the
  // descent has found a place for it.
  template <class MakeLeaf>
  void insert(Record*& root, std::int32_t value, MakeLeaf&& makeLeaf) {
    StepNote<Record> note;
    note.value = value;
    const std::int32_t key = keyOf(tree_.order, value);
    if constexpr (HeightRecord<Record>)
      root = detail::ubaciByKey(root, key, makeLeaf, tree_.order, steps::NoteClimb<Record>{&note});
    else
      detail::dodajByKey(root, key, makeLeaf, tree_.order, steps::NoteClimb<Record>{&note});
    show(root, note);
  }

  // Plain insertion (tree/node.h).
  void insert(Arena& arena, Node*& root, std::int32_t value) requires std::same_as<Record, Node> {
    const Place place = dodaj(arena, &root, value, tree_.order);
    StepNote<Node> note;
    note.value = value;
    note.parent = place.parent;
    if (place.link != nullptr) {
      note.added = *place.link;
      note.side = place.parent != nullptr && place.link == &place.parent->left ? Side::Left : Side::Right;
    }
    show(root, note);
  }

  // A step of a program's own placement, told by the program.
  void show(const Record* root, const StepNote<Record>& note) {
    const std::string text = steps::line(note, tree_.order);
    if (!out_.dot) {
      writeText(out_, text);
      writeChar(out_, '\n');
      return;
    }
    const DotStepMarks<Record> marks{note.added, {note.top, note.heavy, note.lifted}};
    writeDotGraphLabelled(out_, program_, root, tree_, text, &marks);
  }

 private:
  Output& out_;
  std::string_view program_;
  DotTree tree_;
};

// An AVL program's zero-terminated list (run/input.h; `stopOnBadToken` as
// there) inserted value by value by the specified insertion, each step told;
// `makeLeaf(value)` makes a value's record once the descent has found it a place.
template <class Record, class MakeLeaf>
void traceUntilZero(Input& in, Output& out, MakeLeaf&& makeLeaf, bool stopOnBadToken = false) {
  Record* root = nullptr;
  StepTrace<Record> trace(out);
  readUntilZero(
      in, [&](std::int32_t value) { trace.insert(root, value, [&] { return makeLeaf(value); }); }, stopOnBadToken);
}

// What a rewrite's line says the new value sums, from the record's place in
// the walk (counted from 0), its old and new value and the wrapped sum of the
// old values before it.
struct RewriteStep {
  std::size_t place;
  std::int32_t old;
  std::int32_t now;
  std::int32_t sumBefore;
};

namespace steps {

// "the sum of the 2 values before it", or "no value before it".
inline std::string valuesBefore(std::size_t count) {
  if (count == 0) return "no value before it";
  return "the sum of the " + std::to_string(count) + (count == 1 ? " value" : " values") + " before it";
}

// One line per record in the order the rewrite visits them, in-order for
// every rewrite here: `before` and `after` are the values in in-order.
template <class Words>
void writeRewriteLines(Output& out, std::span<const std::int32_t> before, std::span<const std::int32_t> after,
                       Words&& words) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const RewriteStep step{i, before[i], after[i], sum};
    writeText(out, std::to_string(step.old) + " becomes " + std::to_string(step.now) + ": " + words(step));
    writeChar(out, '\n');
    sum = wrappingAdd(sum, step.old);
  }
}

inline std::vector<std::int32_t> inOrderValues(Node* root) {
  std::vector<std::int32_t> values;
  inOrder(root, [&values](Node& node) { values.push_back(node.val); });
  return values;
}

}  // namespace steps

// A rewrite program's counted list read and inserted by plain insertion, each
// step told: the tree, and the values as read, for a program that holds its
// tree otherwise (tree/search_tree.h) and builds it again from them.
struct TracedList {
  Node* root = nullptr;
  std::vector<std::int32_t> values;
};

inline TracedList traceCountedList(Arena& arena, Input& in, Output& out) {
  TracedList traced;
  StepTrace<Node> trace(out);
  readCounted(in, [&](std::int32_t value) {
    traced.values.push_back(value);
    trace.insert(arena, traced.root, value);
  });
  return traced;
}

// The words of the prefix-sum rewrite (tree/rewrite.h).
inline std::string prefixSumWords(const RewriteStep& step) { return steps::valuesBefore(step.place); }

// The end of a rewrite program's trace, once its insertions are shown: with
// `out.dot` the graph that `--dot` writes, before and after the rewrite; else
// a line for each record the rewrite visits. `rewrite()` rewrites the tree at
// `root` as the program does.
template <class Rewrite, class Words>
void writeRewriteSteps(Output& out, Node* root, Rewrite&& rewrite, Words&& words) {
  if (out.dot) {
    writeGraph(out, static_cast<const Node*>(root), rewrite);
    return;
  }
  const std::vector<std::int32_t> before = steps::inOrderValues(root);
  rewrite();
  steps::writeRewriteLines(out, before, steps::inOrderValues(root), words);
}

// The same for a program that rewrites a tree held by its in-order
// (tree/search_tree.h): the tree of `values`, the list as read, which the
// trace's insertions built too; `rewrite(tree)` rewrites it.
template <class Rewrite, class Words>
void writeRewriteSteps(Output& out, std::span<const std::int32_t> values, Rewrite&& rewrite, Words&& words) {
  InOrderTree tree = buildInOrderTree(values, out.steps->order, InOrderLinks::With);
  if (out.dot) {
    writeGraph(out, tree, rewrite);
    return;
  }
  const std::vector<std::int32_t> before(tree.values.data(), tree.values.data() + tree.count);
  rewrite(tree);
  steps::writeRewriteLines(out, before, {tree.values.data(), tree.count}, words);
}

}  // namespace tree
