// Stepping through a run: the program's `--steps` output is one line per
// insertion, and `--steps --dot` one DOT graph per insertion, the tree as it
// stands after it. The page pairs them, gives every record one column for all
// the steps (its place in the last tree's in-order: a tree only grows, and
// rotations keep the in-order, so every earlier tree's in-order is a part of
// it), and marks in each step the record inserted, the records a rotation
// moved and the one found out of balance.
//
// A graph may name them itself, with a record's `class` attribute holding
// `new`, `rotated` or `unbalanced`; where it does not, they are worked out
// from the trees before and after: the new record is the one that was not
// there, the rotated ones have another parent than before, and the one out of
// balance is the rotated record that stood highest before the step.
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
    const value = record.lines[0].split(' ')[0];
    const count = seen.get(value) || 0;
    seen.set(value, count + 1);
    return `${value}#${count}`;
  });
}

const MARKS = ['new', 'rotated', 'unbalanced'];

// The steps of a run from its two outputs: [{line, records, keys, marks}],
// `records` those of the step's first tree, `marks[i]` a set of the words of
// MARKS for record i; and `columns`, each key's column. A stream whose two
// outputs disagree in length is cut to the shorter, and says so in `note`.
export function buildSteps(stepsText, dotText) {
  const lines = stepsText.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const graphs = dotText.trim() === '' ? [] : parseDot(dotText);
  const count = Math.min(lines.length, graphs.length);
  const note = lines.length === graphs.length ? '' : `The program gave ${lines.length} step lines and ${graphs.length} graphs; the first ${count} are shown.`;
  const steps = [];
  let before = null;
  for (let i = 0; i < count; i++) {
    const picture = treesOf(graphs[i]);
    const records = picture.trees.length > 0 ? picture.trees[0].records : [];
    const keys = keysOf(records);
    const parentKey = (at) => (records[at].parent < 0 ? null : keys[records[at].parent]);
    const marks = records.map((record) => new Set(MARKS.filter((word) => new RegExp(`\\b${word}\\b`).test(record.attributes.class || ''))));
    const named = marks.some((set) => set.size > 0);
    if (!named && before !== null) {
      let highest = -1;
      records.forEach((record, at) => {
        const earlier = before.byKey.get(keys[at]);
        if (earlier === undefined) {
          marks[at].add('new');
        } else if (earlier.parent !== parentKey(at)) {
          marks[at].add('rotated');
          if (highest < 0 || earlier.depth < before.byKey.get(keys[highest]).depth) highest = at;
        }
      });
      if (highest >= 0) marks[highest].add('unbalanced');
    } else if (!named && records.length > 0) {
      marks[0].add('new');
    }
    const byKey = new Map(records.map((record, at) => [keys[at], {parent: parentKey(at), depth: record.depth}]));
    steps.push({line: lines[i], label: picture.label, records, keys, marks});
    before = {byKey};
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
    }, 900);
  }

  stop() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.play.setAttribute('aria-pressed', 'false');
    this.play.textContent = 'Play';
  }
}
