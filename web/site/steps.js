// Stepping through a run: the program's `--steps` output is one line per
// insertion, and `--steps --dot` one DOT graph per insertion, the tree as it
// stands after it. The page pairs them, gives every record one column for all
// the steps (its place in the last tree's in-order: a tree only grows, and
// rotations keep the in-order, so every earlier tree's in-order is a part of
// it), and marks in each step the record inserted, the records a rotation
// moved and the one found out of balance.
//
// A graph may mark them itself: a record's `class` holding `new`, `rotated`
// or `unbalanced`, or Graphviz's outline (a wide pen for the new record, a
// double border for those a rotation moved). Where it does not, they are
// worked out from the trees before and after: the new record is the one that
// was not there, the rotated ones have another parent than before. The one out
// of balance is the record the line's last `rotate ... at V` names, else the
// rotated record that stood highest before the step.
//
// buildSteps is a plain function (tested under Node with a made-up stream);
// StepsView draws the steps and lets a reader move through them.

import {GRID, edgePath, nodeMarkup, parseDot, treesOf} from './picture.js';

// A record's identity across steps: its `id` attribute where the graph gives
// one, else its value with the count of equal values before it in order.
function keysOf(records) {
  const seen = new Map();
  return records.map((record) => {
    if (record.attributes.id !== undefined) return `id:${record.attributes.id}`;
    const value = valueOf(record);
    const count = seen.get(value) || 0;
    seen.set(value, count + 1);
    return `${value}#${count}`;
  });
}

// A record's value: the first word of its label.
const valueOf = (record) => record.lines[0].split(' ')[0];

const MARKS = ['new', 'rotated', 'unbalanced', 'rewritten'];

// The marks a graph gives a record itself: words of MARKS in its `class`, or
// Graphviz's own outline (a wide pen for the new record, a double border for
// the ones a rotation moved).
function marksGiven(attributes) {
  const marks = new Set(MARKS.filter((word) => new RegExp(`\\b${word}\\b`).test(attributes.class || '')));
  if (Number(attributes.penwidth) > 1) marks.add('new');
  if (Number(attributes.peripheries) > 1) marks.add('rotated');
  return marks;
}

// The value a step's line names as the record found out of balance: a
// rotation is written `rotate left at V` or `rotate right at V`, and a double
// one is two, the second at that record.
export function unbalancedValue(line) {
  const rotations = [...line.matchAll(/rotate (?:left|right) at (-?\d+)/g)];
  return rotations.length === 0 ? null : rotations[rotations.length - 1][1];
}

// The tree a step shows of its graph: the first; or for a rewrite's last
// graph (the trees before and after it, of one shape), the tree as far as the
// rewrite has come. Its lines say `OLD becomes NEW` in the order it visits
// the records, so the first record not yet visited that holds OLD takes its
// value from the tree after (`rewritten`, kept from step to step, holds the
// records visited); a line that says otherwise shows the whole tree after.
// The records are known by the first tree's keys, so that they stay where
// they stood.
function treeOfStep(picture, line, rewritten) {
  const [first, second] = picture.trees;
  if (first === undefined) return {records: [], keys: [], changed: -1};
  const keys = keysOf(first.records);
  const sameShape =
    second !== undefined &&
    second.records.length === first.records.length &&
    second.records.every((record, at) => record.parent === first.records[at].parent);
  if (rewritten === null || !sameShape) return {records: first.records, keys, changed: -1};
  const becomes = /^(-?\d+) becomes /.exec(line);
  if (becomes === null) return {records: second.records, keys, changed: -1};
  const changed = first.records.findIndex((record, at) => !rewritten.has(at) && valueOf(record) === becomes[1]);
  if (changed >= 0) rewritten.add(changed);
  const records = first.records.map((record, at) => (rewritten.has(at) ? second.records[at] : record));
  return {records, keys, changed};
}

// The steps of a run from its two outputs: [{line, records, keys, marks}],
// `records` those of the tree the step shows, `marks[i]` a set of the words
// of MARKS for record i; and `columns`, each key's column. Step i shows
// graph i; lines past the last graph (a rewrite's, one per record it
// rewrites, after the graph of the trees before and after) show the last
// graph. Without graphs the steps are lines alone.
export function buildSteps(stepsText, dotText) {
  const lines = stepsText.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const graphs = dotText.trim() === '' ? [] : parseDot(dotText);
  let note = '';
  if (graphs.length === 0 && lines.length > 0) note = 'The program drew no tree for its steps: their lines alone are shown.';
  else if (graphs.length > lines.length) note = `The program gave ${lines.length} step lines and ${graphs.length} graphs; the first ${lines.length} graphs are shown.`;
  else if (graphs.length < lines.length) note = `The last ${lines.length - graphs.length + 1} steps have no graph of their own: they are shown on the program's last graph, a rewrite's on its trees before and after.`;
  const steps = [];
  let before = null;
  let rewritten = null; // the records a rewrite has visited, past its last graph
  for (let i = 0; i < lines.length; i++) {
    const graphIndex = Math.min(i, graphs.length - 1);
    const picture = graphIndex < 0 ? {label: '', trees: []} : treesOf(graphs[graphIndex]);
    const rewriting = graphIndex === graphs.length - 1 && graphs.length < lines.length;
    if (rewriting && rewritten === null) rewritten = new Set();
    const {records, keys, changed} = treeOfStep(picture, lines[i], rewriting ? rewritten : null);
    const parentKey = (at) => (records[at].parent < 0 ? null : keys[records[at].parent]);
    const marks = records.map((record) => (i === graphIndex ? marksGiven(record.attributes) : new Set()));
    const named = marks.some((set) => set.size > 0);
    if (!named && i === graphIndex && before !== null) {
      records.forEach((record, at) => {
        const earlier = before.get(keys[at]);
        if (earlier === undefined) {
          marks[at].add('new');
        } else if (earlier.parent !== parentKey(at)) {
          marks[at].add('rotated');
        }
      });
    } else if (!named && i === 0 && records.length > 0) {
      marks[0].add('new');
    }
    // The record out of balance: the one the line names, else the rotated
    // record that stood highest before the step.
    const rotated = records.map((record, at) => at).filter((at) => marks[at].has('rotated') && before?.has(keys[at]));
    const unbalancedNamed = unbalancedValue(lines[i]);
    if (i === graphIndex && unbalancedNamed !== null) {
      const candidates = records.map((record, at) => at).filter((at) => valueOf(records[at]) === unbalancedNamed);
      const among = candidates.filter((at) => marks[at].has('rotated'));
      const chosen = among.length > 0 ? among[0] : candidates[0];
      if (chosen !== undefined) marks[chosen].add('unbalanced');
    } else if (rotated.length > 0) {
      const highest = rotated.reduce((top, at) => (before.get(keys[at]).depth < before.get(keys[top]).depth ? at : top));
      marks[highest].add('unbalanced');
    }
    if (changed >= 0) marks[changed].add('rewritten');
    if (i === graphIndex) before = new Map(records.map((record, at) => [keys[at], {parent: parentKey(at), depth: record.depth}]));
    steps.push({line: lines[i], label: picture.label, records, keys, marks});
  }
  const columns = new Map();
  if (steps.length > 0) steps[steps.length - 1].keys.forEach((key, at) => columns.set(key, at));
  // A record gone by the last step (none, where records are only inserted)
  // still needs a column: after the others.
  for (const step of steps) for (const key of step.keys) if (!columns.has(key)) columns.set(key, columns.size);
  return {steps, columns, note};
}

// Where each record of a step goes, in columns that hold for every step.
export function stepLayout(built, index) {
  const step = built.steps[index];
  const grid = GRID;
  const widest = built.steps.reduce(
    (most, each) => each.records.reduce((wide, record) => Math.max(wide, ...record.lines.map((line) => line.length)), most),
    1,
  );
  const lineCount = built.steps.reduce((most, each) => each.records.reduce((many, record) => Math.max(many, record.lines.length), most), 1);
  const cell = widest * grid.charWidth + 2 * grid.padding;
  const boxHeight = lineCount * grid.lineHeight + grid.padding;
  const row = Math.max(grid.row, boxHeight + 24);
  const deepest = built.steps.reduce((most, each) => each.records.reduce((deep, record) => Math.max(deep, record.depth), most), 0);
  const centres = step.records.map((record, at) => ({
    x: grid.margin + built.columns.get(step.keys[at]) * (cell + grid.gap) + cell / 2,
    y: grid.margin + record.depth * row + boxHeight / 2,
  }));
  return {
    tree: {name: 'a', records: step.records},
    cell,
    boxHeight,
    centres,
    width: 2 * grid.margin + Math.max(built.columns.size, 1) * (cell + grid.gap),
    height: 2 * grid.margin + deepest * row + boxHeight,
  };
}

// The steps drawn in an <svg>, one at a time, the records kept from step to
// step so that they glide to their new places (CSS; not where the reader asks
// for reduced motion).
export class StepsView {
  constructor({svg, panZoom, line, count, slider, play, onStep}) {
    Object.assign(this, {svg, panZoom, line, count, slider, play, onStep});
    this.built = {steps: [], columns: new Map(), note: ''};
    this.index = 0;
    this.timer = null;
    this.speed = 1;
  }

  // Steps a second while playing, and the glide as long as a step allows.
  setSpeed(speed) {
    this.speed = speed;
    this.svg.style.setProperty('--step-time', `${(0.45 / speed).toFixed(2)}s`);
    if (this.timer !== null) {
      this.stop();
      this.start();
    }
  }

  show(built) {
    this.stop();
    this.built = built;
    this.svg.replaceChildren();
    this.slider.max = String(Math.max(built.steps.length - 1, 0));
    const placed = built.steps.length > 0 ? stepLayout(built, 0) : {width: 200, height: 100};
    const last = built.steps.length > 0 ? stepLayout(built, built.steps.length - 1) : placed;
    this.panZoom.show(last.width, last.height);
    this.go(0);
  }

  go(index) {
    const {steps} = this.built;
    if (steps.length === 0) {
      this.line.textContent = '';
      this.count.textContent = 'no steps';
      return;
    }
    this.index = Math.max(0, Math.min(index, steps.length - 1));
    const step = steps[this.index];
    const placed = stepLayout(this.built, this.index);
    const svgNs = 'http://www.w3.org/2000/svg';
    let edges = this.svg.querySelector('path.edges');
    if (edges === null) {
      edges = document.createElementNS(svgNs, 'path');
      edges.setAttribute('class', 'edges');
      this.svg.append(edges);
    }
    edges.setAttribute('d', edgePath(placed));
    const existing = new Map([...this.svg.querySelectorAll('g.node')].map((node) => [node.dataset.key, node]));
    const wanted = new Set(step.keys);
    for (const [key, node] of existing) if (!wanted.has(key)) node.remove();
    step.records.forEach((record, at) => {
      const key = step.keys[at];
      const marks = [...step.marks[at]].join(' ');
      const holder = document.createElementNS(svgNs, 'g');
      holder.innerHTML = nodeMarkup(record, placed.centres[at], placed, GRID, marks, key);
      const fresh = holder.firstChild;
      const old = existing.get(key);
      if (old === undefined) {
        this.svg.append(fresh);
        return;
      }
      // The same element moves, so that it glides: only its attributes change.
      old.setAttribute('class', fresh.getAttribute('class'));
      old.setAttribute('data-index', fresh.getAttribute('data-index'));
      old.setAttribute('data-depth', fresh.getAttribute('data-depth'));
      old.setAttribute('transform', fresh.getAttribute('transform'));
      old.replaceChildren(...fresh.childNodes);
    });
    this.line.textContent = step.line;
    this.count.textContent = `step ${this.index + 1} of ${steps.length}`;
    this.slider.value = String(this.index);
    if (this.onStep) this.onStep(this.index);
  }

  next() {
    this.go(this.index + 1);
  }

  previous() {
    this.go(this.index - 1);
  }

  toggle() {
    if (this.timer !== null) this.stop();
    else this.start();
  }

  start() {
    if (this.built.steps.length === 0) return;
    if (this.index >= this.built.steps.length - 1) this.go(0);
    this.play.setAttribute('aria-pressed', 'true');
    this.play.textContent = 'Pause';
    this.timer = setInterval(() => {
      if (this.index >= this.built.steps.length - 1) this.stop();
      else this.next();
    }, 900 / this.speed);
  }

  stop() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.play.setAttribute('aria-pressed', 'false');
    this.play.textContent = 'Play';
  }
}
