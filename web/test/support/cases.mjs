// The end-to-end case tables, tests/e2e/PROGRAM.cases, read as
// tests/support/cases.cpp reads them (the format is described in
// tests/support/cases.h). Strings are byte strings: each character one byte,
// the files read as Latin-1, so that a byte outside ASCII stays one byte.
import {readFileSync, readdirSync} from 'node:fs';
import path from 'node:path';

const ESCAPES = {n: '\n', t: '\t', r: '\r', v: '\v', f: '\f', '\\': '\\', '"': '"'};

function unquote(text, where) {
  if (text.length < 2 || !text.startsWith('"') || !text.endsWith('"')) throw new Error(`${where}: expected a quoted string`);
  let value = '';
  for (let i = 1; i + 1 < text.length; i++) {
    const c = text[i];
    if (c !== '\\') {
      value += c;
      continue;
    }
    if (++i + 1 >= text.length) throw new Error(`${where}: escape at end of string`);
    const e = text[i];
    if (e === 'x') {
      const hex = text.slice(i + 1, i + 3);
      if (i + 2 >= text.length || !/^[0-9a-fA-F]{2}$/.test(hex)) throw new Error(`${where}: bad \\x escape`);
      value += String.fromCharCode(Number.parseInt(hex, 16));
      i += 2;
    } else if (ESCAPES[e] !== undefined) {
      value += ESCAPES[e];
    } else {
      throw new Error(`${where}: unknown escape \\${e}`);
    }
  }
  return value;
}

// Every case of every table in `dir`, in the order of the files' names:
// {program, name, file, line, input, out, status, err, errPattern, stdout, processOnly, args}.
export function parseCases(file, text) {
  const program = path.basename(file, '.cases');
  const cases = [];
  let current = null;
  text.split('\n').forEach((raw, index) => {
    const lineNumber = index + 1;
    const where = `${path.basename(file)}:${lineNumber}`;
    const line = raw.replace(/^[ \t]+/, '');
    if (line === '' || line.startsWith('#')) return;
    const space = line.indexOf(' ');
    const keyword = space < 0 ? line : line.slice(0, space);
    const rest = space < 0 ? '' : line.slice(space).replace(/^ +/, '').replace(/[ \t\r]+$/, '');
    if (keyword === 'case') {
      current = {program, name: rest, file: path.basename(file), line: lineNumber, input: '', out: '', status: 0, err: null, errPattern: null, stdout: 'pipe', processOnly: false, args: []};
      cases.push(current);
      return;
    }
    if (current === null) throw new Error(`${where}: \`${keyword}\` before the first case`);
    switch (keyword) {
      case 'in':
        current.input += unquote(rest, where);
        break;
      case 'out':
        current.out += unquote(rest, where);
        break;
      case 'status':
        current.status = Number.parseInt(rest, 10);
        break;
      case 'err':
        current.err = (current.err || '') + unquote(rest, where);
        break;
      case 'err~':
        current.errPattern = unquote(rest, where);
        break;
      case 'stdout':
        if (rest !== 'full' && rest !== 'closed') throw new Error(`${where}: stdout takes full or closed`);
        current.stdout = rest;
        current.processOnly = true;
        break;
      case 'args':
        current.args.push(unquote(rest, where));
        break;
      case 'process-only':
        current.processOnly = true;
        break;
      default:
        throw new Error(`${where}: unknown keyword \`${keyword}\``);
    }
  });
  return cases;
}

export function loadCases(dir) {
  return readdirSync(dir)
    .filter((file) => file.endsWith('.cases'))
    .sort()
    .flatMap((file) => parseCases(file, readFileSync(path.join(dir, file), 'latin1')));
}

// Where two byte strings first differ, with the bytes around it made visible,
// or '' where they are the same.
export function firstDifference(expected, actual) {
  if (expected === actual) return '';
  let at = 0;
  while (at < expected.length && at < actual.length && expected[at] === actual[at]) at++;
  const show = (text) => JSON.stringify(text.slice(Math.max(0, at - 20), at + 20));
  return `first difference at byte ${at} (expected ${expected.length} bytes, got ${actual.length}): expected …${show(expected)}…, got …${show(actual)}…`;
}
