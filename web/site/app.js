// The page: choose a program, give it a list, run it in a worker, and show
// what it printed, the trees it built and, where it can, its steps.
//
// Everything the page knows about the programs comes from programs.json,
// written at build time from the programs' records, README and the manual
// pages; no list of programs is kept here.

import {countValues, describeBytes, fragmentFor, makeList, readFragment, showBlanks} from './lists.js';
import {PanZoom, parseDot, pictureMarkup, treesOf} from './picture.js';
import {Runner} from './runner.js';
import {StepsView, buildSteps} from './steps.js';

const PICTURE_LIMIT = 10000; // records; a picture of that many draws in about a second
const STEPS_LIMIT = 500; // values
const SHOWN_LIMIT = 4 << 20; // bytes of standard output put on the page
const LINK_LIMIT = 100000; // characters of a list put in a link

const $ = (id) => document.getElementById(id);
const programsUrl = new URL('programs/', import.meta.url);

// For scripts and tests: runs of their own, in a worker of their own, so that
// they never wait for the page's runs nor cancel them.
const scriptRunner = new Runner(programsUrl);
window.treePrograms = {
  run: (name, input, args = [], options = {}) => scriptRunner.run(name, input, args, options),
  cancel: () => scriptRunner.cancel(),
  ready: null,
};

const runner = new Runner(programsUrl);
let data = null; // programs.json
let current = null; // the chosen program's facts
let lastOutput = new Uint8Array(0);
let runNumber = 0; // the page's latest run; an older one that ends late is ignored
const decoder = new TextDecoder();

const pictureZoom = new PanZoom($('picture'));
const stepsZoom = new PanZoom($('steps-picture'));
const stepsView = new StepsView({
  svg: $('steps-picture'),
  panZoom: stepsZoom,
  line: $('step-line'),
  count: $('step-count'),
  slider: $('step-slider'),
  play: $('step-play'),
});

const FORM_WORDS = {
  zero: 'zero-terminated',
  'zero-or-word': 'zero-terminated, or ended by a word that is not a number',
  counted: 'counted',
};

function program(name) {
  return data.programs.find((each) => each.name === name) || null;
}

// Shows the chosen program's facts and examples.
function choose(name) {
  const previous = current;
  current = program(name) || data.programs[0];
  $('program').value = current.name;
  $('description').textContent = current.prints;
  const formKey = current.form === 'counted' ? 'counted' : 'zero';
  $('form').replaceChildren(
    Object.assign(document.createElement('strong'), {textContent: `Its list is ${FORM_WORDS[current.form]}: `}),
    document.createTextNode(data.forms[formKey]),
  );
  const examples = $('examples');
  examples.replaceChildren(Object.assign(document.createElement('span'), {className: 'label', textContent: 'Examples:'}));
  for (const example of current.examples) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'example';
    button.textContent = example.list;
    button.title = `From ${example.sources.join(', ')}`;
    button.setAttribute('aria-label', `Example ${example.list}, from ${example.sources.join(', ')}`);
    button.addEventListener('click', () => {
      $('list').value = example.list;
      run();
    });
    examples.append(button);
  }
  const list = $('list');
  const listWasExample = previous === null ? true : previous.examples.some((example) => example.list === list.value.trim());
  if (list.value.trim() === '' || listWasExample) list.value = current.examples[0].list;
  $('generator-note').textContent =
    current.form === 'counted' ? 'The count comes first.' : 'A 0 ends the list, so none is among the values; one follows them.';
  updateLink();
}

function updateLink() {
  if (current === null) return;
  const list = $('list').value;
  const fits = list.length <= LINK_LIMIT;
  const fragment = fragmentFor(current.name, fits ? list : null);
  $('share-link').href = fragment;
  $('share-note').textContent = fits ? '' : `The list is longer than ${LINK_LIMIT.toLocaleString('en')} characters and is left out of the link.`;
  return fragment;
}

function setBusy(busy, text = '') {
  $('run').disabled = busy;
  $('cancel').disabled = !busy;
  $('progress').hidden = !busy;
  $('progress-text').textContent = text;
  document.body.classList.toggle('busy', busy);
}

function megabytes(bytes) {
  return `${(bytes / 1e6).toFixed(bytes < 1e7 ? 1 : 0)} MB`;
}

function progressOf(what, started) {
  return ({read, total, written}) => {
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    $('progress').value = total > 0 ? read / total : 1;
    const reading = read < total ? `reading the list, ${Math.floor((100 * read) / total)}%` : 'the list is read';
    $('progress-text').textContent = `${what}: ${reading}, ${megabytes(written)} written (${seconds} s)`;
  };
}

// What README says the status means.
function statusMeaning(status) {
  const found = data.statuses.find((each) => each.status === status);
  return found ? `: ${found.meaning}.` : '.';
}

// Puts a run's output on the page: the exact text of standard output (its
// first SHOWN_LIMIT bytes where it is larger), standard error, the status.
function showOutput(result) {
  lastOutput = result.stdout;
  const shown = result.stdout.length > SHOWN_LIMIT ? result.stdout.subarray(0, SHOWN_LIMIT) : result.stdout;
  $('stdout').textContent = decoder.decode(shown);
  $('stdout-visible').textContent = $('show-blanks').checked ? showBlanks($('stdout').textContent) : '';
  $('stderr').textContent = decoder.decode(result.stderr);
  $('status').textContent = String(result.status);
  $('status-meaning').textContent = statusMeaning(result.status);
  const note = $('stdout-note');
  note.replaceChildren(document.createTextNode(describeBytes(result.stdout)));
  if (result.stdout.length > SHOWN_LIMIT) {
    note.append(`. The first ${megabytes(SHOWN_LIMIT)} are shown: `);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([result.stdout], {type: 'text/plain'}));
    link.download = `${current.name}.out`;
    link.textContent = 'download the whole output';
    note.append(link);
  }
}

function clearOutput() {
  $('stdout').textContent = '';
  $('stdout-visible').textContent = '';
  $('stderr').textContent = '';
  $('status').textContent = '';
  $('status-meaning').textContent = '';
  $('stdout-note').textContent = '';
}

function showPictureNote(text) {
  $('picture-note').textContent = text;
}

// Draws the trees of a --dot run; returns how many records it drew.
function drawPicture(dotText) {
  const graphs = parseDot(dotText);
  const picture = treesOf(graphs[0]);
  const records = picture.trees.reduce((sum, tree) => sum + tree.records.length, 0);
  const {markup, width, height} = pictureMarkup(picture);
  // The view first: fitting it measures the picture's box, which forces a
  // layout, and over a new picture of 10^4 records with their labels still
  // shown that layout took seconds. The box does not depend on what it holds,
  // and a far view leaves the labels out from the first layout on.
  pictureZoom.show(width, height);
  $('picture').innerHTML = markup;
  // The graph's own label says what the picture shows; a sentence of it.
  const label = picture.label.replace(/\s*\n\s*/g, ' ');
  const sentence = label === '' ? '' : `${label.startsWith(current.name) ? label[0] : label[0].toUpperCase()}${label.slice(1)}.`;
  let note = picture.trees.length === 0 && label === '' ? `${current.name} builds no tree.` : '';
  if (picture.trees.length === 2) note = 'The tree before the rewrite and after it.';
  note = `${note} ${sentence}`.trim();
  showPictureNote(note);
  return records;
}

async function runPicture(list, values, number) {
  if (values > PICTURE_LIMIT) {
    $('picture').replaceChildren();
    showPictureNote(
      `No picture: the list has ${values.toLocaleString('en')} values, and pictures are drawn up to ${PICTURE_LIMIT.toLocaleString('en')} records, which take about a second.`,
    );
    return;
  }
  const started = performance.now();
  const result = await runner.run(current.name, list, ['--dot'], {onProgress: progressOf('Drawing', started)});
  if (number !== runNumber) return;
  const text = decoder.decode(result.stdout);
  if (!text.startsWith('digraph')) {
    $('picture').replaceChildren();
    showPictureNote(`No picture: ${current.name} --dot wrote no graph (status ${result.status}).`);
    return;
  }
  drawPicture(text);
}

// Whether a program takes --steps: asked once of each, by `--steps --help`,
// which a program that knows the option answers with status 0 and one that
// does not refuses with status 2. In a worker of its own, so that cancelling
// a run never cancels the question.
const stepsRunner = new Runner(programsUrl);
const stepsOffered = new Map(); // name -> Promise of true or false
function offersSteps(name) {
  if (!stepsOffered.has(name)) {
    const asked = stepsRunner.run(name, '', ['--steps', '--help']).then(
      (result) => result.status === 0,
      () => {
        stepsOffered.delete(name);
        return false;
      },
    );
    stepsOffered.set(name, asked);
  }
  return stepsOffered.get(name);
}

function showSteps(built, note) {
  $('steps-section').classList.toggle('unavailable', built === null);
  stepsView.show(built || {steps: [], columns: new Map(), note: ''});
  $('steps-note').textContent = note;
}

const refused = (result, argument) => result.status === 2 && decoder.decode(result.stderr).includes(`'${argument}'`);

async function runSteps(list, values, number) {
  const name = current.name;
  if (!(await offersSteps(name))) {
    if (number === runNumber) showSteps(null, `This build of ${name} has no --steps, so there are no steps to show.`);
    return;
  }
  if (values > STEPS_LIMIT) {
    showSteps(null, `No steps: the list has ${values.toLocaleString('en')} values, and steps are shown up to ${STEPS_LIMIT}.`);
    return;
  }
  const started = performance.now();
  const lines = await runner.run(name, list, ['--steps'], {onProgress: progressOf('Stepping', started)});
  const graphs = await runner.run(name, list, ['--steps', '--dot'], {onProgress: progressOf('Stepping', started)});
  if (number !== runNumber) return;
  const graphText = refused(graphs, '--dot') ? '' : decoder.decode(graphs.stdout);
  const built = buildSteps(decoder.decode(lines.stdout), graphText.startsWith('digraph') ? graphText : '');
  if (built.steps.length === 0) {
    showSteps(null, `${name} --steps wrote no steps (status ${lines.status}).`);
    return;
  }
  showSteps(built, built.note);
}

// Runs the chosen program on the list: its text output first, then its
// picture and its steps, each as far as the limits allow.
async function run() {
  if (current === null) return;
  runner.cancel();
  const number = ++runNumber;
  const list = $('list').value;
  const fragment = updateLink();
  if (location.hash !== fragment && list.length <= LINK_LIMIT) history.replaceState(null, '', fragment);
  clearOutput();
  const started = performance.now();
  setBusy(true, 'Starting');
  try {
    const result = await runner.run(current.name, list, [], {onProgress: progressOf('Running', started)});
    if (number !== runNumber) return;
    showOutput(result);
    const values = countValues(current.form, list);
    await runPicture(list, values, number);
    await runSteps(list, values, number);
    if (number !== runNumber) return;
    setBusy(false, `Done in ${((performance.now() - started) / 1000).toFixed(2)} s.`);
  } catch (error) {
    if (number !== runNumber) return;
    setBusy(false, error.name === 'AbortError' ? 'Cancelled.' : `The run failed: ${error.message}`);
  }
}

function cancel() {
  runNumber++;
  runner.cancel();
  setBusy(false, 'Cancelled.');
}

function generate() {
  try {
    $('list').value = makeList(current.form, {
      length: $('gen-length').value,
      low: $('gen-min').value,
      high: $('gen-max').value,
      order: $('gen-order').value,
    });
    $('generator-note').textContent = '';
    updateLink();
  } catch (error) {
    $('generator-note').textContent = error.message;
  }
}

// Opens what a link names: its program and list, and runs them.
function openFragment() {
  const {program: name, list} = readFragment(location.hash);
  if (name === null || program(name) === null) return false;
  choose(name);
  if (list !== null) $('list').value = list;
  updateLink();
  run();
  return true;
}

function wire() {
  $('program').addEventListener('change', () => {
    choose($('program').value);
    // A short list runs at once; a long one waits for Run.
    if ($('list').value.length <= 10000) {
      run();
    } else {
      runNumber++;
      runner.cancel();
      setBusy(false, 'Press Run to run the list.');
      clearOutput();
      $('picture').replaceChildren();
      showPictureNote('');
    }
  });
  $('list').addEventListener('input', updateLink);
  $('list').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      run();
    }
  });
  $('run').addEventListener('click', run);
  $('cancel').addEventListener('click', cancel);
  $('generate').addEventListener('click', generate);
  $('show-blanks').addEventListener('change', () => {
    const shown = $('show-blanks').checked;
    if (shown) $('stdout-visible').textContent = showBlanks($('stdout').textContent);
    $('stdout-visible').hidden = !shown;
    $('stdout').hidden = shown;
  });
  $('copy-link').addEventListener('click', async () => {
    const url = new URL(updateLink(), location.href).href;
    try {
      await navigator.clipboard.writeText(url);
      $('share-note').textContent = 'The link is copied.';
    } catch {
      $('share-note').textContent = `The link: ${url}`;
    }
  });
  $('zoom-in').addEventListener('click', () => pictureZoom.zoomBy(1 / 1.25));
  $('zoom-out').addEventListener('click', () => pictureZoom.zoomBy(1.25));
  $('zoom-fit').addEventListener('click', () => pictureZoom.fit());
  window.addEventListener('hashchange', openFragment);

  $('step-first').addEventListener('click', () => stepsView.go(0));
  $('step-previous').addEventListener('click', () => stepsView.previous());
  $('step-next').addEventListener('click', () => stepsView.next());
  $('step-last').addEventListener('click', () => stepsView.go(Infinity));
  $('step-play').addEventListener('click', () => stepsView.toggle());
  $('step-speed').addEventListener('change', () => stepsView.setSpeed(Number($('step-speed').value)));
  $('step-slider').addEventListener('input', () => stepsView.go(Number($('step-slider').value)));
  $('steps-section').addEventListener('keydown', (event) => {
    // The slider moves by its own keys, the picture pans and zooms by its own.
    if (event.target instanceof HTMLInputElement && event.target.type === 'range') return;
    if (event.target instanceof HTMLSelectElement) return;
    if (event.target === $('steps-picture')) return;
    const keys = {
      ArrowLeft: () => stepsView.previous(),
      ArrowRight: () => stepsView.next(),
      Home: () => stepsView.go(0),
      End: () => stepsView.go(Infinity),
      ' ': () => stepsView.toggle(),
    };
    if (event.target instanceof HTMLButtonElement && (event.key === ' ' || event.key === 'Enter')) return;
    if (keys[event.key] === undefined) return;
    event.preventDefault();
    keys[event.key]();
  });
}

async function start() {
  const response = await fetch(new URL('programs.json', import.meta.url));
  data = await response.json();
  $('version').textContent = data.version;
  const select = $('program');
  for (const each of data.programs) {
    select.append(Object.assign(document.createElement('option'), {value: each.name, textContent: each.name}));
  }
  wire();
  if (!openFragment()) {
    choose(data.programs[0].name);
    run();
  }
  document.body.dataset.ready = 'true';
  return data;
}

// Shows a stream of steps as a run's would be shown: the lines of --steps
// and the graphs of --steps --dot.
window.treePrograms.showSteps = (lines, graphs) => {
  const built = buildSteps(lines, graphs);
  showSteps(built, built.note);
};

window.treePrograms.ready = start();
