// The picture of a program's trees, drawn from its own --dot output.
//
// The graphs name record i of a tree, counted in in-order, `a<i>` (`b<i>` for
// the second tree of a rewrite): so the names alone give every record its
// column, and the tree's edges its row. Left to right is the in-order, a left
// child stands left of its parent and a right child right of it, and every
// record sits in the row of its depth. That is a layout in one pass over the
// records, which draws 10^4 of them in well under a second, where a general
// graph layout would take minutes.
//
// parseDot and treesOf are plain functions (tested under Node); pictureMarkup
// makes the SVG's text, and PanZoom moves the view of a drawn picture.

// The tokens of DOT text: names, numbers, quoted strings and punctuation.
function* tokens(text) {
  const pattern =
    /\s+|\/\/[^\n]*|#[^\n]*|\/\*[\s\S]*?\*\/|"((?:[^"\\]|\\[\s\S])*)"|(->|--|[{}[\]=;,])|([A-Za-z_\u0080-\uffff][\w\u0080-\uffff]*|-?(?:\d+\.?\d*|\.\d+))/y;
  let at = 0;
  while (at < text.length) {
    pattern.lastIndex = at;
    const match = pattern.exec(text);
    if (match === null) throw new Error(`DOT: cannot read "${text.slice(at, at + 20)}"`);
    at = pattern.lastIndex;
    if (match[1] !== undefined) yield {kind: 'id', value: match[1].replace(/\\"/g, '"'), quoted: true};
    else if (match[2] !== undefined) yield {kind: match[2]};
    else if (match[3] !== undefined) yield {kind: 'id', value: match[3]};
  }
}

// Every graph in `text`, in order, as {name, attributes, nodes: Map(name ->
// attributes), edges: [{from, to, attributes}]}. A node's and an edge's
// attributes include the defaults (node[...], edge[...]) in force where they
// appear, a subgraph's defaults holding inside it alone. Several graphs may
// follow one another, as a stream of steps gives them.
export function parseDot(text) {
  const all = [...tokens(text)];
  let at = 0;
  const peek = (offset = 0) => all[at + offset];
  const take = (kind) => {
    const token = all[at];
    if (token === undefined || (kind && token.kind !== kind)) {
      throw new Error(`DOT: expected ${kind} but found ${token ? token.kind : 'the end'}`);
    }
    at++;
    return token;
  };
  const attributeList = () => {
    const attributes = {};
    while (peek() && peek().kind === '[') {
      take('[');
      while (peek() && peek().kind !== ']') {
        const key = take('id').value;
        take('=');
        attributes[key] = take('id').value;
        if (peek() && (peek().kind === ',' || peek().kind === ';')) take();
      }
      take(']');
    }
    return attributes;
  };

  const graphs = [];
  while (at < all.length) {
    const keyword = take('id').value;
    if (keyword === 'strict') continue;
    if (keyword !== 'digraph' && keyword !== 'graph') throw new Error(`DOT: expected a graph, found ${keyword}`);
    const graph = {name: '', attributes: {}, nodes: new Map(), edges: []};
    if (peek() && peek().kind === 'id') graph.name = take('id').value;
    const statements = (defaults, top) => {
      take('{');
      const scope = {node: {...defaults.node}, edge: {...defaults.edge}};
      while (peek() && peek().kind !== '}') {
        const token = peek();
        if (token.kind === ';') {
          take();
        } else if (token.kind === '{') {
          statements(scope, false);
        } else if (token.kind === 'id' && token.value === 'subgraph' && !token.quoted) {
          take();
          if (peek() && peek().kind === 'id') take();
          statements(scope, false);
        } else if (token.kind === 'id' && ['node', 'edge', 'graph'].includes(token.value) && !token.quoted && peek(1)?.kind === '[') {
          take();
          const attributes = attributeList();
          if (token.value === 'graph') Object.assign(graph.attributes, attributes);
          else Object.assign(scope[token.value], attributes);
        } else if (token.kind === 'id' && peek(1)?.kind === '=') {
          const key = take('id').value;
          take('=');
          const value = take('id').value;
          if (top) graph.attributes[key] = value;
        } else {
          const chain = [take('id').value];
          while (peek() && (peek().kind === '->' || peek().kind === '--')) {
            take();
            chain.push(take('id').value);
          }
          const attributes = attributeList();
          const declare = (name, extra) => {
            const known = graph.nodes.get(name);
            if (known === undefined) graph.nodes.set(name, {...scope.node, ...extra});
            else Object.assign(known, extra);
          };
          if (chain.length === 1) {
            declare(chain[0], attributes);
          } else {
            for (const name of chain) declare(name, {});
            for (let i = 0; i + 1 < chain.length; i++) {
              graph.edges.push({from: chain[i], to: chain[i + 1], attributes: {...scope.edge, ...attributes}});
            }
          }
        }
      }
      take('}');
    };
    statements({node: {}, edge: {}}, true);
    graphs.push(graph);
  }
  return graphs;
}

const RECORD_NAME = /^([a-z])(\d+)$/;
const invisible = (attributes) => /\binvis\b/.test(attributes.style || '');

// DOT's line breaks in a label made newlines.
const unescapeLines = (text) => text.replace(/\\[nlr]/g, '\n');

// A tree's title: the label of its title node t<letter>, or the head label
// of the invisible edge from that node to the tree's root, which is how
// Graphviz is made to put a title right above its tree.
function titleOf(graph, letter) {
  const node = graph.nodes.get(`t${letter}`);
  if (node === undefined) return '';
  const edge = graph.edges.find((each) => each.from === `t${letter}` && each.attributes.headlabel !== undefined);
  if (edge !== undefined) return unescapeLines(edge.attributes.headlabel);
  return invisible(node) || node.label === undefined ? '' : unescapeLines(node.label);
}

// The trees of one graph: {label, trees: [{name, title, records}]}, the trees
// in the order of their letters, each record {index, lines, filled, parent,
// depth, attributes} at its place in in-order (records[i].index === i), with
// `parent` the index of its parent or -1, `depth` 0 at the root.
export function treesOf(graph) {
  const byTree = new Map();
  for (const [name, attributes] of graph.nodes) {
    const match = RECORD_NAME.exec(name);
    if (match === null || invisible(attributes)) continue;
    if (!byTree.has(match[1])) byTree.set(match[1], new Map());
    byTree.get(match[1]).set(Number(match[2]), attributes);
  }
  const trees = [];
  for (const letter of [...byTree.keys()].sort()) {
    const numbered = byTree.get(letter);
    const numbers = [...numbered.keys()].sort((x, y) => x - y);
    const position = new Map(numbers.map((number, i) => [number, i]));
    const records = numbers.map((number, index) => {
      const attributes = numbered.get(number);
      const label = attributes.label !== undefined ? attributes.label : `${letter}${number}`;
      return {
        index,
        lines: label.split('\\n'),
        filled: /\bfilled\b/.test(attributes.style || ''),
        parent: -1,
        depth: 0,
        attributes,
      };
    });
    const children = records.map(() => []);
    for (const edge of graph.edges) {
      if (invisible(edge.attributes)) continue;
      const from = RECORD_NAME.exec(edge.from);
      const to = RECORD_NAME.exec(edge.to);
      if (from === null || to === null || from[1] !== letter || to[1] !== letter) continue;
      const parent = position.get(Number(from[2]));
      const child = position.get(Number(to[2]));
      if (parent === undefined || child === undefined) continue;
      records[child].parent = parent;
      children[parent].push(child);
    }
    // Depths from each root down, with a stack of our own: a plain search
    // tree of a sorted list is as deep as it is long.
    for (const root of records.filter((record) => record.parent < 0)) {
      const stack = [root.index];
      while (stack.length > 0) {
        const at = stack.pop();
        for (const child of children[at]) {
          records[child].depth = records[at].depth + 1;
          stack.push(child);
        }
      }
    }
    trees.push({name: letter, title: titleOf(graph, letter), records});
  }
  return {label: unescapeLines(graph.attributes.label || ''), trees};
}

// Sizes of the layout, in the SVG's units.
export const GRID = {charWidth: 7.8, lineHeight: 15, padding: 8, gap: 10, row: 62, margin: 24, titleHeight: 28};

function escapeXml(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
}

// Where every record goes: for each tree its x offset, cell width and the
// records' centres, and the size of the whole. A tree's cells are all as wide
// as its widest label, so that its columns are even.
export function layout(picture, options = {}) {
  const grid = {...GRID, ...options};
  const placed = [];
  let x = grid.margin;
  let height = 0;
  const titleLines = picture.trees.reduce((most, tree) => Math.max(most, tree.title ? tree.title.split('\n').length : 0), 0);
  const top = grid.margin + (titleLines > 0 ? grid.titleHeight + (titleLines - 1) * grid.lineHeight + 6 : 0);
  for (const tree of picture.trees) {
    const widest = tree.records.reduce((most, record) => Math.max(most, ...record.lines.map((line) => line.length)), 1);
    const lineCount = tree.records.reduce((most, record) => Math.max(most, record.lines.length), 1);
    const cell = widest * grid.charWidth + 2 * grid.padding;
    const boxHeight = lineCount * grid.lineHeight + grid.padding;
    const row = Math.max(grid.row, boxHeight + 24);
    const centres = tree.records.map((record) => ({
      x: x + record.index * (cell + grid.gap) + cell / 2,
      y: top + record.depth * row + boxHeight / 2,
    }));
    const deepest = tree.records.reduce((most, record) => Math.max(most, record.depth), 0);
    const titleWidth = tree.title.split('\n').reduce((most, line) => Math.max(most, line.length), 0) * grid.charWidth;
    const width = Math.max(tree.records.length * (cell + grid.gap) - grid.gap, titleWidth);
    placed.push({tree, x, width, cell, boxHeight, centres});
    height = Math.max(height, top + (tree.records.length > 0 ? deepest * row + boxHeight : 0));
    x += width + 3 * grid.margin;
  }
  const labelHeight = picture.label ? grid.titleHeight + (picture.label.split('\n').length - 1) * grid.lineHeight : 0;
  return {grid, trees: placed, width: Math.max(x - 2 * grid.margin, 200), height: height + grid.margin + labelHeight, labelY: height + grid.margin};
}

// One record's SVG element: a box with its label's lines, of class `node`
// (and `filled` for a record the printed sum adds up).
export function nodeMarkup(record, centre, placed, grid, extraClass = '', key = '') {
  const left = -placed.cell / 2;
  const topEdge = -placed.boxHeight / 2;
  const lines = record.lines
    .map((line, i) => `<tspan x="0" y="${(topEdge + grid.padding / 2 + (i + 0.78) * grid.lineHeight).toFixed(1)}">${escapeXml(line)}</tspan>`)
    .join('');
  const classes = `node${record.filled ? ' filled' : ''}${extraClass ? ` ${extraClass}` : ''}`;
  const keyAttribute = key === '' ? '' : ` data-key="${escapeXml(key)}"`;
  return (
    `<g class="${classes}" data-tree="${placed.tree.name}" data-index="${record.index}" data-depth="${record.depth}"${keyAttribute} ` +
    `transform="translate(${centre.x.toFixed(1)} ${centre.y.toFixed(1)})">` +
    `<rect x="${left.toFixed(1)}" y="${topEdge.toFixed(1)}" width="${placed.cell.toFixed(1)}" height="${placed.boxHeight.toFixed(1)}" rx="3"/>` +
    `<text>${lines}</text></g>`
  );
}

// The edges of a placed tree as one path, parent's bottom to child's top.
export function edgePath(placed) {
  const parts = [];
  const half = placed.boxHeight / 2;
  for (const record of placed.tree.records) {
    if (record.parent < 0) continue;
    const from = placed.centres[record.parent];
    const to = placed.centres[record.index];
    parts.push(`M${from.x.toFixed(1)} ${(from.y + half).toFixed(1)}L${to.x.toFixed(1)} ${(to.y - half).toFixed(1)}`);
  }
  return parts.join('');
}

// A <text> of one or more lines, the first at (x, y).
function textLines(className, x, y, text, grid) {
  const lines = text.split('\n');
  const spans = lines.map((line, i) => `<tspan x="${x.toFixed(1)}" y="${(y + i * grid.lineHeight).toFixed(1)}">${escapeXml(line)}</tspan>`);
  return `<text class="${className}">${spans.join('')}</text>`;
}

// The whole picture as the inside of an <svg>, and its viewBox.
export function pictureMarkup(picture) {
  const placedAll = layout(picture);
  const {grid} = placedAll;
  const parts = [];
  for (const placed of placedAll.trees) {
    if (placed.tree.title) {
      parts.push(textLines('title', placed.x + placed.width / 2, grid.margin + grid.titleHeight / 2, placed.tree.title, grid));
    }
    parts.push(`<path class="edges" d="${edgePath(placed)}"/>`);
    placed.tree.records.forEach((record, i) => parts.push(nodeMarkup(record, placed.centres[i], placed, grid)));
    if (placed.tree.records.length === 0) {
      parts.push(`<text class="empty" x="${(placed.x + placed.width / 2).toFixed(1)}" y="${grid.margin + grid.titleHeight + 20}">empty</text>`);
    }
  }
  if (picture.label) {
    parts.push(textLines('graph-label', grid.margin + placedAll.width / 2, placedAll.labelY + grid.titleHeight / 2, picture.label, grid));
  }
  return {markup: parts.join(''), width: placedAll.width + 2 * grid.margin, height: placedAll.height};
}

// Zoom and pan of an <svg> by its viewBox: the wheel zooms about the pointer,
// a drag pans, and the keyboard (the svg takes the focus) pans with the
// arrows and zooms with + and -, 0 showing the whole.
export class PanZoom {
  constructor(svg) {
    this.svg = svg;
    this.box = {x: 0, y: 0, w: 100, h: 100};
    this.content = {w: 100, h: 100};
    svg.addEventListener('wheel', (event) => {
      event.preventDefault();
      const point = this.toPicture(event.clientX, event.clientY);
      this.zoomBy(event.deltaY < 0 ? 1 / 1.25 : 1.25, point);
    }, {passive: false});
    let drag = null;
    svg.addEventListener('pointerdown', (event) => {
      drag = {x: event.clientX, y: event.clientY, box: {...this.box}};
      svg.setPointerCapture(event.pointerId);
    });
    svg.addEventListener('pointermove', (event) => {
      if (drag === null) return;
      const scale = this.scale();
      this.set({...drag.box, x: drag.box.x - (event.clientX - drag.x) * scale, y: drag.box.y - (event.clientY - drag.y) * scale});
    });
    const stop = () => {
      drag = null;
    };
    svg.addEventListener('pointerup', stop);
    svg.addEventListener('pointercancel', stop);
    svg.addEventListener('keydown', (event) => {
      const step = 0.15;
      const moves = {
        ArrowLeft: [-step, 0],
        ArrowRight: [step, 0],
        ArrowUp: [0, -step],
        ArrowDown: [0, step],
      };
      if (moves[event.key]) {
        const [dx, dy] = moves[event.key];
        this.set({...this.box, x: this.box.x + dx * this.box.w, y: this.box.y + dy * this.box.h});
      } else if (event.key === '+' || event.key === '=') {
        this.zoomBy(1 / 1.25);
      } else if (event.key === '-' || event.key === '_') {
        this.zoomBy(1.25);
      } else if (event.key === '0') {
        this.fit();
      } else {
        return;
      }
      event.preventDefault();
    });
  }

  // Picture units per screen pixel.
  scale() {
    const rect = this.svg.getBoundingClientRect();
    return rect.width > 0 ? Math.max(this.box.w / rect.width, this.box.h / Math.max(rect.height, 1)) : 1;
  }

  toPicture(clientX, clientY) {
    const rect = this.svg.getBoundingClientRect();
    const scale = this.scale();
    const shownW = rect.width * scale;
    const shownH = rect.height * scale;
    return {
      x: this.box.x - (shownW - this.box.w) / 2 + (clientX - rect.left) * scale,
      y: this.box.y - (shownH - this.box.h) / 2 + (clientY - rect.top) * scale,
    };
  }

  set(box) {
    this.box = box;
    this.svg.setAttribute('viewBox', `${box.x.toFixed(1)} ${box.y.toFixed(1)} ${box.w.toFixed(1)} ${box.h.toFixed(1)}`);
    // Seen from so far that a label would be under 3 pixels high, the records'
    // text is left out (style.css): it cannot be read, and drawing 10^4
    // labels is most of the time a large picture takes.
    this.svg.classList.toggle('far', this.scale() > 4);
  }

  show(width, height) {
    this.content = {w: width, h: height};
    this.fit();
  }

  // The whole picture, but never larger than life: a small tree keeps its
  // size, in the middle.
  fit() {
    const rect = this.svg.getBoundingClientRect();
    const w = Math.max(this.content.w, rect.width);
    const h = Math.max(this.content.h, rect.height);
    this.set({x: (this.content.w - w) / 2, y: (this.content.h - h) / 2, w, h});
  }

  zoomBy(factor, about = {x: this.box.x + this.box.w / 2, y: this.box.y + this.box.h / 2}) {
    const w = Math.min(Math.max(this.box.w * factor, 20), this.content.w * 4 + 200);
    const h = (this.box.h * w) / this.box.w;
    const real = w / this.box.w;
    this.set({x: about.x - (about.x - this.box.x) * real, y: about.y - (about.y - this.box.y) * real, w, h});
  }
}
