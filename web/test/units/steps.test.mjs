// The DOT the programs write, read back into trees, and the steps paired from
// --steps and --steps --dot, under Node.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {parseDot, treesOf} from '../../site/picture.js';
import {buildSteps, unbalancedValue} from '../../site/steps.js';

// A graph as the programs write it: records a<i> in in-order, invisible
// stand-ins for missing children, a title and a label.
const REWRITE = `digraph "bst-prefix-drawn" {
ordering=out
node[shape=box fillcolor=gold]
edge[arrowhead=none]
a0[label="1"]
a1[label="2"]
a1->a0
a2[label="3"]
{
edge[style=invis weight=10000]
node[shape=point style=invis]
a1->A1
}
a1->a2
ta[shape=plaintext label="before"]
ta->a1[style=invis weight=10000]
b0[label="0"]
b1[label="1"]
b1->b0
b2[label="3"]
b1->b2
tb[shape=plaintext label="after"]
tb->b1[style=invis weight=10000]
{rank=same ta tb}
ta->tb[style=invis]
}
`;

describe('treesOf', () => {
  test('the records of each tree in in-order, with parents, depths, titles; stand-ins left out', () => {
    const [graph] = parseDot(REWRITE);
    const {trees, label} = treesOf(graph);
    assert.equal(label, '');
    assert.deepEqual(
      trees.map((tree) => ({name: tree.name, title: tree.title, records: tree.records.map((r) => [r.lines[0], r.parent, r.depth])})),
      [
        {name: 'a', title: 'before', records: [['1', 1, 1], ['2', -1, 0], ['3', 1, 1]]},
        {name: 'b', title: 'after', records: [['0', 1, 1], ['1', -1, 0], ['3', 1, 1]]},
      ],
    );
  });

  test("a title put above its tree as the head label of an invisible edge, of several lines", () => {
    const text = `digraph "value-avl-deepest" {
label="sum of the deepest leaves: 1"
a0[label="1\\nh=1" style=filled]
a1[label="3\\nh=2"]
a1->a0
ta[shape=point style=invis width=0 height=0]
ta->a1[color=transparent weight=10000 headlabel="h: height, a leaf's being 1\\na value in the tree already is left out"]
}
`;
    const {trees, label} = treesOf(parseDot(text)[0]);
    assert.equal(label, 'sum of the deepest leaves: 1');
    assert.equal(trees[0].title, "h: height, a leaf's being 1\na value in the tree already is left out");
    assert.deepEqual(trees[0].records.map((r) => r.parent), [1, -1]);
  });

  test('filled records, several lines and the graph label', () => {
    const [graph] = parseDot('digraph "x" {\nlabel="sum of the last level: 1"\na0[label="1 · 1\\nbal=0" style=filled]\na1[label="3 · 3\\nbal=-1"]\na1->a0\n}\n');
    const {trees, label} = treesOf(graph);
    assert.equal(label, 'sum of the last level: 1');
    assert.deepEqual(trees[0].records.map((r) => [r.lines, r.filled]), [[['1 · 1', 'bal=0'], true], [['3 · 3', 'bal=-1'], false]]);
  });

  test('a graph with no records has no trees', () => {
    assert.deepEqual(treesOf(parseDot('digraph "avl-stub" {\nordering=out\n}\n')[0]).trees, []);
  });
});

describe('unbalancedValue', () => {
  const rows = [
    ['insert 5 under 3, right', null],
    ['insert 3 under 2, right; rotate left at 1 (RR, bal -2)', '1'],
    ['insert 2 under 1, right; rotate right at 3, rotate left at -1 (RL)', '-1'],
  ];
  for (const [line, value] of rows) test(line, () => assert.equal(unbalancedValue(line), value));
});

const graph = (label, records, edges) =>
  `digraph "x" {\nlabel="${label}"\n${records.map(([name, text, extra = '']) => `${name}[label="${text}"${extra}]`).join('\n')}\n${edges.map(([p, c]) => `${p}->${c}`).join('\n')}\n}\n`;

describe('buildSteps', () => {
  const lines = 'insert 1\ninsert 2\ninsert 3, rotate left at 1\n';

  test('marks worked out from the trees before and after, the columns kept throughout', () => {
    const graphs = [
      graph('1', [['a0', '1']], []),
      graph('2', [['a0', '1'], ['a1', '2']], [['a0', 'a1']]),
      graph('3', [['a0', '1'], ['a1', '2'], ['a2', '3']], [['a1', 'a0'], ['a1', 'a2']]),
    ].join('');
    const {steps, columns, note} = buildSteps(lines, graphs);
    assert.equal(note, '');
    assert.deepEqual(steps.map((step) => step.line), ['insert 1', 'insert 2', 'insert 3, rotate left at 1']);
    assert.deepEqual(
      steps.map((step) => step.keys.map((key, at) => `${key}:${[...step.marks[at]].join('+')}`)),
      [['1#0:new'], ['1#0:', '2#0:new'], ['1#0:rotated+unbalanced', '2#0:rotated', '3#0:new']],
    );
    assert.deepEqual([...columns], [['1#0', 0], ['2#0', 1], ['3#0', 2]]);
  });

  test("the graph's own outline: a wide pen for the new record, a double border for the moved", () => {
    const graphs = [
      graph('1', [['a0', '1', ' color=red penwidth=3']], []),
      graph('2', [['a0', '1'], ['a1', '2', ' color=red penwidth=3']], [['a0', 'a1']]),
      graph('3', [['a0', '1', ' color=blue peripheries=2'], ['a1', '2', ' color=blue peripheries=2'], ['a2', '3', ' color=red penwidth=3']], [['a1', 'a0'], ['a1', 'a2']]),
    ].join('');
    const {steps} = buildSteps(lines, graphs);
    assert.deepEqual(steps[2].marks.map((marks) => [...marks].sort().join('+')), ['rotated+unbalanced', 'rotated', 'new']);
    assert.deepEqual(steps[0].marks.map((marks) => [...marks].join('+')), ['new']);
  });

  test("a rewrite's lines after its last graph rewrite the tree a record at a time, where the records stood", () => {
    const graphs = [
      graph('1', [['a0', '2']], []),
      graph('2', [['a0', '1'], ['a1', '2']], [['a1', 'a0']]),
      graph('', [['a0', '1'], ['a1', '2'], ['b0', '0'], ['b1', '1']], [['a1', 'a0'], ['b1', 'b0']]),
    ].join('');
    const {steps, note} = buildSteps('insert 2\ninsert 1 under 2, left\n1 becomes 0\n2 becomes 1\n', graphs);
    assert.equal(steps.length, 4);
    assert.match(note, /The last 2 steps have no graph of their own/);
    // A record at a time, in the order the lines give, the one it changes marked.
    assert.deepEqual(steps[2].records.map((record) => record.lines[0]), ['0', '2']);
    assert.deepEqual(steps[2].marks.map((marks) => [...marks].join('+')), ['rewritten', '']);
    assert.deepEqual(steps[3].records.map((record) => record.lines[0]), ['0', '1']);
    assert.deepEqual(steps[3].marks.map((marks) => [...marks].join('+')), ['', 'rewritten']);
    assert.deepEqual(steps[3].keys, steps[1].keys);
  });

  test('lines without graphs are steps without trees; an empty trace has no steps', () => {
    const {steps, note} = buildSteps(lines, '');
    assert.deepEqual(steps.map((step) => step.records.length), [0, 0, 0]);
    assert.match(note, /lines alone/);
    assert.deepEqual(buildSteps('', '').steps, []);
  });
});
