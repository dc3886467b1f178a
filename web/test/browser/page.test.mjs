// The page as a person uses it, in headless Chromium: typing a list and
// pressing Run, the picture of the trees, links, the keyboard, long runs and
// their cancelling, the limits, memory running out, and the steps' view.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {loadCases} from '../support/cases.mjs';
import {openSession, required, runInPage, settled} from '../support/session.mjs';

let session;
before(async () => {
  session = await openSession();
});
after(() => session.close());

// A fresh page, its first run (of the first program's example) ended.
async function freshPage(fragment = '') {
  const page = await session.page(fragment);
  await settled(page);
  return page;
}

// Chooses `program`, types `list` into the list box and presses Run.
async function typeAndRun(page, program, list) {
  await page.select('#program', program);
  await settled(page);
  await page.click('#list');
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  if (list !== '') await page.keyboard.type(list);
  await page.click('#run');
  await settled(page);
}

// Chooses `program`, puts `list` into the list box at once (for lists too
// long to type) and presses Run.
async function fillAndRun(page, program, list) {
  await page.select('#program', program);
  await settled(page);
  await page.$eval('#list', (box, text) => {
    box.value = text;
    box.dispatchEvent(new Event('input'));
  }, list);
  await page.click('#run');
  await settled(page);
}

async function shown(page) {
  return page.evaluate(() => ({
    stdout: document.getElementById('stdout').textContent,
    stderr: document.getElementById('stderr').textContent,
    status: document.getElementById('status').textContent,
    meaning: document.getElementById('status-meaning').textContent,
    note: document.getElementById('stdout-note').textContent,
    program: document.getElementById('program').value,
    list: document.getElementById('list').value,
  }));
}

// Distinct random values, none of them 0, as a list of the program's form:
// short lists of small values, for pictures that read easily.
function randomList(form, count, seed) {
  let state = seed;
  const next = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state;
  };
  const values = new Set();
  while (values.size < count) values.add(count <= 1000 ? (next() % 1999) - 999 || 1000 : (next() % 2000001) - 1000000 || 1000001);
  const list = [...values];
  return {values: list, text: form === 'counted' ? `${count} ${list.join(' ')}` : `${list.join(' ')} 0`};
}

describe('through the visible page', () => {
  const cases = loadCases(required('TREE_CASES'));
  // Rows a person can type: printable text, no arguments, a plain output.
  const typable = (row) => row.args.length === 0 && row.stdout === 'pipe' && /^[ -~\n]*$/.test(row.input) && !row.input.includes('  ');
  const sample = [];
  for (const program of new Set(cases.map((row) => row.program))) {
    sample.push(...cases.filter((row) => row.program === program && typable(row)).slice(0, 1));
  }

  let page;
  before(async () => {
    page = await freshPage();
  });
  after(() => page.close());

  for (const row of sample) {
    test(`${row.file}:${row.line} ${row.name}: typed, run, read from #stdout, #stderr and #status`, async () => {
      await typeAndRun(page, row.program, row.input);
      const seen = await shown(page);
      assert.equal(seen.list, row.input);
      assert.equal(seen.stdout, row.out);
      assert.equal(seen.stderr, row.err || '');
      assert.equal(seen.status, String(row.status));
    });
  }
});

describe('the output', () => {
  let page;
  before(async () => {
    page = await freshPage();
  });
  after(() => page.close());

  test('the switch shows blanks, tabs and newlines, and the note a missing final newline', async () => {
    await typeAndRun(page, 'value-avl-deepest', '1 2 3 4 5 0');
    let seen = await shown(page);
    assert.equal(seen.stdout, 'Suma je : 8');
    assert.match(seen.note, /no final newline/);
    await page.focus('#show-blanks');
    await page.keyboard.press('Space');
    const visible = await page.$eval('#stdout-visible', (element) => ({text: element.textContent, hidden: element.hidden}));
    assert.deepEqual(visible, {text: 'Suma\u00b7je\u00b7:\u00b78', hidden: false});
    assert.equal(await page.$eval('#stdout', (element) => element.hidden), true);

    await typeAndRun(page, 'bst-smaller-sums', '2 5 5');
    seen = await shown(page);
    await page.focus('#show-blanks');
    const text = await page.$eval('#stdout-visible', (element) => element.textContent);
    assert.ok(text.startsWith('\u2192       \u2192       ~\u21b5\n\u2192       5'), JSON.stringify(text.slice(0, 40)));
    assert.ok(text.endsWith('5\u21b5\n'));
    assert.match(seen.note, /ends with a newline/);
    await page.keyboard.press('Space');
    assert.equal(await page.$eval('#stdout', (element) => element.hidden), false);
  });

  test('the status comes with its meaning from README', async () => {
    await typeAndRun(page, 'bst-smaller-sums', '2 5 5');
    let seen = await shown(page);
    assert.equal(seen.status, '1');
    assert.match(seen.meaning, /always exits 1/);
    await typeAndRun(page, 'bst-prefix-listed', '3 1 x');
    seen = await shown(page);
    assert.equal(seen.status, '2');
    assert.match(seen.meaning, /ended early/);
  });
});

// Where a program's in-order runs (the picture's left to right), from its
// record: by value either way round, by key, or for a tree placed by a rule of
// its own, as its output lists it; null for one that builds no tree.
function orderOf(record) {
  if (record.builds === 'nothing') return null;
  if (record.builds === 'own-rule') return 'printed';
  if (record.key === 'digit-sum') return 'key';
  return record.descending ? 'descending' : 'ascending';
}

// The records the site was built with, for tests made per program.
const RECORDS = JSON.parse(readFileSync(path.join(required('TREE_SITE'), 'programs.json'), 'utf8')).programs;

// The picture as drawn: every `node` element with its tree, centre, label
// and whether it is filled, and the edges as segments.
async function readPicture(page) {
  return page.evaluate(() => {
    const nodes = [...document.querySelectorAll('#picture .node')].map((node) => {
      const [, x, y] = /translate\(([-\d.]+) ([-\d.]+)\)/.exec(node.getAttribute('transform'));
      return {
        tree: node.dataset.tree,
        x: Number(x),
        y: Number(y),
        lines: [...node.querySelectorAll('tspan')].map((span) => span.textContent),
        filled: node.classList.contains('filled'),
        height: Number(node.querySelector('rect').getAttribute('height')),
      };
    });
    const edges = [...document.querySelectorAll('#picture path.edges')].flatMap((path) =>
      [...path.getAttribute('d').matchAll(/M([-\d.]+) ([-\d.]+)L([-\d.]+) ([-\d.]+)/g)].map((m) => m.slice(1).map(Number)),
    );
    const label = document.querySelector('#picture .graph-label');
    return {nodes, edges, label: label ? label.textContent : '', note: document.getElementById('picture-note').textContent};
  });
}

const wrap = (sum) => (sum | 0);

describe('the picture', () => {
  let page;
  before(async () => {
    page = await freshPage();
  });
  after(() => page.close());

  for (const record of RECORDS.filter((each) => orderOf(each) !== null)) {
    const {name: program, form} = record;
    const order = orderOf(record);
    test(`${program}: a node per record, in-order left to right, rows by depth, the summed records filled`, async () => {
      const {values, text} = randomList(form, 60, program.length * 7919);
      await fillAndRun(page, program, text);
      const {stdout} = await shown(page);
      const picture = await readPicture(page);
      const trees = [...new Set(picture.nodes.map((node) => node.tree))];
      const rewrite = record.rewrites;
      assert.deepEqual(trees, rewrite ? ['a', 'b'] : ['a']);
      for (const tree of trees) {
        const nodes = picture.nodes.filter((node) => node.tree === tree).sort((p, q) => p.x - q.x);
        assert.equal(nodes.length, values.length, `tree ${tree} has a node per record`);
        const valuesOf = nodes.map((node) => Number(node.lines[0].split(' ')[0]));
        if (tree === 'a') {
          if (order === 'ascending') assert.deepEqual(valuesOf, [...values].sort((p, q) => p - q));
          if (order === 'descending') assert.deepEqual(valuesOf, [...values].sort((p, q) => q - p));
          if (order === 'printed') assert.deepEqual(valuesOf.join(' '), stdout.split('napravio').pop().trim());
          if (order === 'key') {
            const keys = nodes.map((node) => Number(node.lines[0].split(' \u00b7 ')[1]));
            assert.deepEqual(keys, [...keys].sort((p, q) => p - q));
            assert.deepEqual([...valuesOf].sort((p, q) => p - q), [...values].sort((p, q) => p - q));
          }
        }
        // Every edge runs from a record's bottom to a child's top one row
        // lower; the root alone has no edge into it.
        const half = nodes[0].height / 2;
        const at = new Map(nodes.map((node) => [`${node.x.toFixed(1)} ${node.y.toFixed(1)}`, node]));
        const edges = picture.edges.filter(([x1, y1]) => at.has(`${x1.toFixed(1)} ${(y1 - half).toFixed(1)}`));
        assert.equal(edges.length, nodes.length - 1);
        const rows = new Set();
        const children = new Set();
        for (const [x1, y1, x2, y2] of edges) {
          const parent = at.get(`${x1.toFixed(1)} ${(y1 - half).toFixed(1)}`);
          const child = at.get(`${x2.toFixed(1)} ${(y2 + half).toFixed(1)}`);
          assert.ok(parent && child, 'an edge joins two records');
          rows.add((child.y - parent.y).toFixed(1));
          children.add(child);
        }
        assert.equal(rows.size, 1, 'every child is one row below its parent');
        const roots = nodes.filter((node) => !children.has(node));
        assert.equal(roots.length, 1);
        assert.equal(roots[0].y, Math.min(...nodes.map((node) => node.y)));
      }
      const filled = picture.nodes.filter((node) => node.filled);
      if (rewrite || order === 'printed') {
        assert.equal(filled.length, 0);
      } else {
        const sum = wrap(filled.reduce((total, node) => total + Number(node.lines[0].split(' ')[0]), 0));
        const printed = Number(stdout.match(/-?\d+(?=\D*$)/)[0]);
        assert.equal(sum, printed, 'the filled records add up to the printed sum');
        assert.match(picture.label, new RegExp(`: ${printed}$`));
        const aNodes = picture.nodes.filter((node) => node.tree === 'a');
        const lowest = Math.max(...aNodes.map((node) => node.y));
        if (/last level|deepest/.test(picture.label)) {
          assert.deepEqual(filled, aNodes.filter((node) => node.y === lowest), 'the records of the last level are filled');
        }
      }
    });
  }

  test('avl-stub builds no tree, and the page says so', async () => {
    await typeAndRun(page, 'avl-stub', '4 9 -2 0');
    const picture = await readPicture(page);
    assert.equal(picture.nodes.length, 0);
    assert.match(picture.note, /builds no tree/);
  });

  test('the picture zooms and pans by keyboard and by its buttons', async () => {
    await fillAndRun(page, 'value-avl-traced', randomList('zero', 300, 5).text);
    const box = () => page.$eval('#picture', (svg) => svg.getAttribute('viewBox').split(' ').map(Number));
    const whole = await box();
    await page.$eval('#picture', (svg) => svg.focus());
    await page.keyboard.press('+');
    const zoomed = await box();
    assert.ok(zoomed[2] < whole[2]);
    await page.keyboard.press('ArrowRight');
    const panned = await box();
    assert.ok(panned[0] > zoomed[0]);
    await page.keyboard.press('0');
    assert.deepEqual(await box(), whole);
    await page.focus('#zoom-in');
    await page.keyboard.press('Enter');
    assert.ok((await box())[2] < whole[2]);
    await page.focus('#zoom-fit');
    await page.keyboard.press('Enter');
    assert.deepEqual(await box(), whole);
  });

  test(`a list of more than 10,000 values gets no picture, and the page says why`, async () => {
    const values = Array.from({length: 10001}, (_, i) => i + 1);
    await page.select('#program', 'bst-prefix-listed');
    await settled(page);
    await page.$eval('#list', (box, text) => {
      box.value = text;
    }, `${values.length} ${values.join(' ')}`);
    await page.click('#run');
    await settled(page);
    const picture = await readPicture(page);
    assert.equal(picture.nodes.length, 0);
    assert.match(picture.note, /10,001 values.*10,000 records/);
    const seen = await shown(page);
    assert.equal(seen.status, '0');
  });

  test('a picture of 10,000 records is drawn, each a node', async () => {
    const {text} = randomList('zero', 10000, 11);
    await page.select('#program', 'value-avl-deepest');
    await settled(page);
    await page.$eval('#list', (box, list) => {
      box.value = list;
    }, text);
    await page.click('#run');
    await settled(page);
    // Counted in the page: $$eval would make a handle of each of the 10^4 nodes first.
    assert.equal(await page.$eval('#picture', (svg) => svg.querySelectorAll('.node').length), 10000);
  });
});

describe('links', () => {
  test('a link holds the program and the list, and opening it shows them and runs them', async () => {
    const page = await freshPage();
    const list = '5 +3 -1\n 4&x=2 9';
    await typeAndRun(page, 'bst-prefix-listed', list);
    const first = await shown(page);
    const href = await page.$eval('#share-link', (link) => link.getAttribute('href'));
    assert.equal(href, `#program=bst-prefix-listed&list=${encodeURIComponent(list)}`);
    assert.equal(await page.evaluate(() => location.hash), href);
    await page.close();

    const opened = await session.page(href);
    await opened.waitForFunction(() => document.getElementById('status').textContent !== '');
    await settled(opened);
    const again = await shown(opened);
    assert.equal(again.program, 'bst-prefix-listed');
    assert.equal(again.list, list);
    assert.equal(again.stdout, first.stdout);
    assert.equal(again.stderr, first.stderr);
    assert.equal(again.status, first.status);
    await opened.close();
  });
});

describe('the keyboard', () => {
  test('every control is reached with Tab and worked with keys', async () => {
    const page = await freshPage('#program=digit-avl-drawn&list=19%2028%2037%200');
    const reached = new Set();
    await page.focus('#program');
    for (let i = 0; i < 60; i++) {
      reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.className));
      await page.keyboard.press('Tab');
    }
    for (const id of ['program', 'list', 'example', 'gen-length', 'gen-min', 'gen-max', 'gen-order', 'generate', 'run', 'share-link', 'copy-link', 'show-blanks', 'stdout', 'stderr', 'zoom-in', 'zoom-out', 'zoom-fit', 'picture']) {
      assert.ok(reached.has(id), `${id} is reached by Tab`);
    }

    // The program by its arrow keys: the next one is chosen and runs.
    await page.focus('#program');
    await page.keyboard.press('ArrowDown');
    await settled(page);
    let seen = await shown(page);
    assert.equal(seen.program, 'value-avl-traced');
    assert.notEqual(seen.status, '');

    // An example by Enter.
    const example = await page.$eval('button.example', (button) => button.textContent);
    await page.focus('button.example');
    await page.keyboard.press('Enter');
    await settled(page);
    seen = await shown(page);
    assert.equal(seen.list, example);

    // The generator: a length typed, an order chosen, the button pressed.
    await page.focus('#gen-length');
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.keyboard.type('7');
    await page.focus('#gen-order');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.$eval('#gen-order', (select) => select.value), 'sorted');
    await page.focus('#generate');
    await page.keyboard.press('Enter');
    const made = (await shown(page)).list.split(' ').map(Number);
    assert.equal(made.length, 8);
    assert.equal(made[7], 0);
    assert.deepEqual(made.slice(0, 7), [...made.slice(0, 7)].sort((p, q) => p - q));

    // Run by Enter on the button, and by Ctrl+Enter in the list.
    await page.focus('#run');
    await page.keyboard.press('Enter');
    await settled(page);
    assert.match((await shown(page)).stdout, /dubina/);
    await page.focus('#list');
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('x');
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');
    await settled(page);
    assert.equal((await shown(page)).status, '2');

    // The link copied by Enter.
    await page.focus('#copy-link');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('share-note').textContent !== '');
    await page.close();
  });
});

describe('long runs', () => {
  test('a long run shows its progress, Cancel by keyboard ends it, and the next run works', async () => {
    const page = await freshPage();
    await page.select('#program', 'bst-prefix-drawn');
    await settled(page);
    const sorted = Array.from({length: 10000}, (_, i) => i);
    await page.$eval('#list', (box, text) => {
      box.value = text;
    }, `${sorted.length} ${sorted.join(' ')}`);
    await page.click('#run');
    await page.waitForFunction(() => /written/.test(document.getElementById('progress-text').textContent));
    assert.equal(await page.$eval('#run', (button) => button.disabled), true);
    await page.focus('#cancel');
    await page.keyboard.press('Enter');
    await settled(page);
    assert.equal(await page.$eval('#progress-text', (element) => element.textContent), 'Cancelled.');
    assert.equal(await page.$eval('#cancel', (button) => button.disabled), true);
    await typeAndRun(page, 'bst-prefix-drawn', '3 2 1 3');
    assert.equal((await shown(page)).stdout.split('\n').length, 17);
    await page.close();
  });

  test('a million values through the page: the output complete, the first 4 MB shown', async () => {
    const page = await freshPage();
    await page.select('#program', 'digit-avl-leaves');
    await settled(page);
    await page.$eval('#list', (box) => {
      const values = [];
      for (let i = 1; i <= 1000000; i++) values.push(1 + ((i * 7919) % 1000003));
      box.value = `${values.join(' ')} 0`;
    });
    await page.click('#run');
    await settled(page);
    const seen = await shown(page);
    assert.equal(seen.status, '0');
    assert.equal(seen.stderr, '');
    assert.match(seen.note, /^[\d,]+ bytes, 0 newlines; no final newline\. The first 4\.2 MB are shown: download the whole output$/);
    assert.equal(seen.stdout.length, 4 << 20);
    assert.match(await page.$eval('#picture-note', (element) => element.textContent), /No picture/);
    await page.close();
  });
});

describe('memory', () => {
  test('memory running out ends a run with the output so far, the message and status 3', async () => {
    const page = await freshPage();
    const results = await page.evaluate(async () => {
      const {Runner} = await import('/runner.js');
      const small = new Runner(new URL('/test-programs/', location.href));
      const values = [];
      for (let i = 1; i <= 1500000; i++) values.push(1 + ((i * 7919) % 1000003));
      const zero = `${values.join(' ')} 0`;
      const counted = `${values.length} ${values.join(' ')}`;
      const decode = (bytes) => new TextDecoder().decode(bytes);
      const out = {};
      for (const [name, list] of [['digit-avl-stages', zero], ['bst-prefix-listed', counted]]) {
        const starved = await small.run(name, list);
        const full = await window.treePrograms.run(name, list);
        out[name] = {
          starved: {stdout: decode(starved.stdout), stderr: decode(starved.stderr), status: starved.status},
          full: {stdout: decode(full.stdout), status: full.status},
        };
      }
      return out;
    });
    for (const [name, {starved, full}] of Object.entries(results)) {
      assert.equal(starved.stderr, `${name}: out of memory\n`);
      assert.equal(starved.status, 3);
      assert.equal(full.status, 0);
      assert.ok(full.stdout.startsWith(starved.stdout), `${name}: the output is a prefix of the whole`);
      assert.ok(starved.stdout.length < full.stdout.length);
    }
    assert.ok(results['digit-avl-stages'].starved.stdout.length > 0, 'what was written before memory ran out is kept');
    await page.close();
  });
});

describe('the steps', () => {
  // A made-up run of three insertions with a rotation at the third, in the
  // form a program's --steps and --steps --dot give.
  const lines = 'insert 1\ninsert 2\ninsert 3, rotate left at 1\n';
  const graphs = [
    'digraph "x" {\na0[label="1"]\n}\n',
    'digraph "x" {\na0[label="1"]\na1[label="2"]\na0->a1\n}\n',
    'digraph "x" {\na0[label="1"]\na1[label="2"]\na2[label="3"]\na1->a0\na1->a2\n}\n',
  ].join('');

  async function stepsPage(reducedMotion) {
    const page = await freshPage();
    await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: reducedMotion ? 'reduce' : 'no-preference'}]);
    await page.evaluate((lines, graphs) => window.treePrograms.showSteps(lines, graphs), lines, graphs);
    return page;
  }

  const state = (page) =>
    page.evaluate(() => ({
      line: document.getElementById('step-line').textContent,
      count: document.getElementById('step-count').textContent,
      nodes: [...document.querySelectorAll('#steps-picture .node')].map((node) => ({
        key: node.dataset.key,
        x: Number(/translate\(([-\d.]+)/.exec(node.getAttribute('transform'))[1]),
        classes: node.getAttribute('class'),
      })),
    }));

  test('each step shows its line and tree, the new and rotated records marked, every record in one column throughout', async () => {
    const page = await stepsPage(false);
    const seen = [await state(page)];
    await page.focus('#step-next');
    await page.keyboard.press('ArrowRight');
    seen.push(await state(page));
    await page.keyboard.press('ArrowRight');
    seen.push(await state(page));
    assert.deepEqual(seen.map((step) => step.count), ['step 1 of 3', 'step 2 of 3', 'step 3 of 3']);
    assert.deepEqual(seen.map((step) => step.line), ['insert 1', 'insert 2', 'insert 3, rotate left at 1']);
    assert.deepEqual(seen.map((step) => step.nodes.length), [1, 2, 3]);
    const classes = Object.fromEntries(seen[2].nodes.map((node) => [node.key, node.classes]));
    assert.deepEqual(classes, {'1#0': 'node rotated unbalanced', '2#0': 'node rotated', '3#0': 'node new'});
    const columns = new Map();
    for (const step of seen) {
      for (const node of step.nodes) {
        if (!columns.has(node.key)) columns.set(node.key, node.x);
        assert.equal(node.x, columns.get(node.key), `${node.key} keeps its column`);
      }
    }
    const transition = () => page.$eval('#steps-picture .node', (node) => getComputedStyle(node).transitionDuration);
    assert.equal(await transition(), '0.45s');
    // The speed by keyboard: faster steps, a shorter glide.
    await page.focus('#step-speed');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.$eval('#step-speed', (select) => select.value), '2');
    assert.equal(await transition(), '0.23s');
    // Home, End and Space work from the step buttons.
    await page.focus('#step-previous');
    await page.keyboard.press('Home');
    assert.equal((await state(page)).count, 'step 1 of 3');
    await page.keyboard.press('End');
    assert.equal((await state(page)).count, 'step 3 of 3');
    await page.focus('#step-first');
    await page.keyboard.press('Enter');
    assert.equal((await state(page)).count, 'step 1 of 3');
    await page.close();
  });

  test('under prefers-reduced-motion the records do not glide', async () => {
    const page = await stepsPage(true);
    const transition = await page.$eval('#steps-picture .node', (node) => getComputedStyle(node).transitionDuration);
    assert.equal(transition, '0s');
    await page.close();
  });

  // Every program, as it is built: one that takes --steps steps through a
  // list as its lines say and ends on the tree it builds; one that refuses
  // the option has its steps left out, and the page says why.
  test('every program steps through its --steps, or says it has none', async () => {
    const page = await freshPage();
    const data = await page.evaluate(() => window.treePrograms.ready);
    for (const {name, form} of data.programs) {
      const {text} = randomList(form, 12, name.length * 31);
      await fillAndRun(page, name, text);
      const offered = (await runInPage(page, name, '', ['--steps', '--help'])).status === 0;
      const view = await page.evaluate(() => ({
        unavailable: document.getElementById('steps-section').classList.contains('unavailable'),
        note: document.getElementById('steps-note').textContent,
        count: document.getElementById('step-count').textContent,
      }));
      if (!offered) {
        assert.deepEqual(view, {unavailable: true, note: `This build of ${name} has no --steps, so there are no steps to show.`, count: 'no steps'}, name);
        continue;
      }
      const lines = (await runInPage(page, name, text, ['--steps'])).stdout.split('\n').filter((line, at, all) => line !== '' || at < all.length - 1);
      if (lines.length === 0) {
        assert.equal(view.unavailable, true, name);
        continue;
      }
      assert.equal(view.count, `step 1 of ${lines.length}`, name);
      await page.click('#step-last');
      const last = await page.evaluate(() => ({
        line: document.getElementById('step-line').textContent,
        values: [...document.querySelectorAll('#steps-picture .node')]
          .map((node) => ({x: Number(/translate\(([-\d.]+)/.exec(node.getAttribute('transform'))[1]), value: node.querySelector('tspan').textContent}))
          .sort((p, q) => p.x - q.x)
          .map((node) => node.value),
      }));
      assert.equal(last.line, lines[lines.length - 1], name);
      const final = await readPicture(page);
      const trees = [...new Set(final.nodes.map((node) => node.tree))];
      const tree = trees[trees.length - 1];
      const finalValues = final.nodes.filter((node) => node.tree === tree).sort((p, q) => p.x - q.x).map((node) => node.lines[0]);
      assert.deepEqual(last.values, finalValues, `${name}: the last step's tree is the final one`);
    }
    await page.close();
  });
});

describe('the site', () => {
  test('run() answers with bytes for any program, as scripts use it', async () => {
    const page = await freshPage();
    const result = await runInPage(page, 'avl-stub', '4 9 -2 0');
    assert.deepEqual(result, {stdout: '0', stderr: '', status: 0, stdoutIsBytes: true});
    await page.close();
  });

  test('no page made a request outside the site, nor met an error', () => {
    assert.ok(session.requests.length > 0);
    const outside = session.requests.filter((url) => !url.startsWith(`${session.origin}/`) && !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepEqual(outside, []);
    assert.deepEqual(session.problems, []);
  });
});
