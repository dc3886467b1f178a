// Gathers at build time what the page says about the programs, each fact from
// where it is written once:
//
//   the programs, their list forms, examples and what they print: the
//     programs' own records (program_facts --json);
//   more examples: README's and each manual page's `echo "LIST" | PROGRAM` lines;
//   the meaning of every exit status: README's table of exit statuses;
//   what each list form is: README's section on the input.
//
//   node site_data.mjs --records records.json --readme README.md --manuals docs/man
//                      --version X.Y.Z --output programs.json
import {readFileSync, readdirSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {parseArgs} from 'node:util';

// Every `echo "LIST" | PROGRAM` in the text, PROGRAM by its file name alone, so
// that build/default/bin/digit-avl-drawn counts as digit-avl-drawn.
export function echoExamples(text) {
  const found = [];
  for (const match of text.matchAll(/echo "([^"\n]*)" \| (?:[\w./-]*\/)?([a-z][a-z-]*)/g)) {
    found.push({program: match[2], list: match[1]});
  }
  return found;
}

// A manual page's text with the roff escapes its examples use undone.
export function unroff(text) {
  return text
    .replace(/\\-/g, '-')
    .replace(/\\\(ti/g, '~')
    .replace(/\\e/g, '\\')
    .replace(/\\&/g, '');
}

// Markdown's inline marks taken off: `code`, **bold**, *emphasis*.
function plain(text) {
  return text
    .replace(/`([^`]*)`/g, '$1')
    .replace(/\*\*([^*]*)\*\*/g, '$1')
    .replace(/\*([^*]*)\*/g, '$1')
    .trim();
}

// The lines of the README section headed `title` (at level 2).
function section(readme, title) {
  const lines = readme.split('\n');
  const start = lines.indexOf(`## ${title}`);
  if (start < 0) throw new Error(`README has no section "## ${title}"`);
  const rest = lines.slice(start + 1);
  const end = rest.findIndex((line) => line.startsWith('## '));
  return end < 0 ? rest : rest.slice(0, end);
}

// README's exit statuses: [{status, meaning}].
export function exitStatuses(readme) {
  const statuses = [];
  for (const line of section(readme, 'Exit statuses')) {
    const row = line.match(/^\| (\d+) \| (.*) \|$/);
    if (row) statuses.push({status: Number(row[1]), meaning: plain(row[2])});
  }
  if (statuses.length === 0) throw new Error('README lists no exit statuses');
  return statuses;
}

// README's words on the two list forms: {zero, counted}, each a bullet of
// "## Input" ("- **Zero-terminated**: ...", "- **Counted**: ..."), joined.
export function listForms(readme) {
  const bullets = [];
  for (const line of section(readme, 'Input')) {
    if (line.startsWith('- ')) bullets.push(line.slice(2));
    else if (line.startsWith('  ') && bullets.length > 0 && line.trim() !== '') bullets[bullets.length - 1] += ` ${line.trim()}`;
    else if (line.trim() === '' && bullets.length >= 2) break;
  }
  const forms = {};
  for (const bullet of bullets) {
    const form = bullet.match(/^\*\*(Zero-terminated|Counted)\*\*: (.*)$/);
    if (form) forms[form[1] === 'Counted' ? 'counted' : 'zero'] = plain(form[2]);
  }
  if (!forms.zero || !forms.counted) throw new Error('README does not describe both list forms under "## Input"');
  return forms;
}

export function gather({records, readme, manuals, version}) {
  const byName = new Map(records.map((record) => [record.name, {...record, examples: []}]));
  const add = (program, list, source) => {
    const entry = byName.get(program);
    if (entry === undefined) return;
    const known = entry.examples.find((example) => example.list === list);
    if (known === undefined) entry.examples.push({list, sources: [source]});
    else if (!known.sources.includes(source)) known.sources.push(source);
  };
  for (const record of records) add(record.name, record.example, 'its record');
  for (const {program, list} of echoExamples(readme)) add(program, list, 'README');
  for (const [name, page] of Object.entries(manuals)) {
    for (const {program, list} of echoExamples(unroff(page))) {
      if (program === name) add(program, list, 'manual page');
    }
  }
  return {
    version,
    programs: [...byName.values()],
    statuses: exitStatuses(readme),
    forms: listForms(readme),
  };
}

function main() {
  const {values} = parseArgs({
    options: {
      records: {type: 'string'},
      readme: {type: 'string'},
      manuals: {type: 'string'},
      version: {type: 'string'},
      output: {type: 'string'},
    },
  });
  const manuals = {};
  for (const file of readdirSync(values.manuals)) {
    if (file.endsWith('.1.in')) manuals[file.slice(0, -'.1.in'.length)] = readFileSync(path.join(values.manuals, file), 'utf8');
  }
  const data = gather({
    records: JSON.parse(readFileSync(values.records, 'utf8')),
    readme: readFileSync(values.readme, 'utf8'),
    manuals,
    version: values.version,
  });
  writeFileSync(values.output, `${JSON.stringify(data, null, 1)}\n`);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
