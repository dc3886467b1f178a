// What the page works out about lists and output bytes, with no page around
// it (tested under Node): how many values a list holds, a list made to order,
// the link's fragment, and output with its blanks made visible.

export const INT_MIN = -2147483648;
export const INT_MAX = 2147483647;

// How many values a program takes from `text`, reading whitespace-separated
// words as its list form says, closely enough to tell whether a picture or
// the steps fit their limits: the count of a counted list (or the values
// there are), the values before a zero-terminated list's 0.
export function countValues(form, text) {
  const words = text.split(/\s+/).filter((word) => word !== '');
  if (form === 'counted') {
    const count = Number.parseInt(words[0], 10);
    if (!(count > 0)) return 0;
    return Math.min(count, words.length - 1);
  }
  const end = words.findIndex((word) => /^[+-]?0+$/.test(word) || (form === 'zero-or-word' && !/^[+-]?\d/.test(word)));
  return end < 0 ? words.length : end;
}

// A list of `length` values between `low` and `high` (either way round, kept
// within 32 bits) in random, sorted or descending order, written in the
// program's form: the count first, or a 0 last, which ends a zero-terminated
// list and so is never among its values. `random` returns [0, 1).
export function makeList(form, {length, low, high, order}, random = Math.random) {
  const n = Math.max(0, Math.floor(Number(length) || 0));
  let from = Math.max(INT_MIN, Math.min(INT_MAX, Math.floor(Number(low) || 0)));
  let to = Math.max(INT_MIN, Math.min(INT_MAX, Math.floor(Number(high) || 0)));
  if (from > to) [from, to] = [to, from];
  const zeroEnds = form !== 'counted';
  if (zeroEnds && from === 0 && to === 0) throw new Error('a zero-terminated list cannot hold 0: choose a range with other values');
  const span = to - from + 1;
  const values = new Array(n);
  for (let i = 0; i < n; i++) {
    let value;
    do value = from + Math.floor(random() * span);
    while (zeroEnds && value === 0);
    values[i] = value;
  }
  if (order === 'sorted') values.sort((x, y) => x - y);
  else if (order === 'descending') values.sort((x, y) => y - x);
  return form === 'counted' ? `${n}${n > 0 ? ' ' : ''}${values.join(' ')}` : `${values.join(' ')}${n > 0 ? ' ' : ''}0`;
}

// The fragment of a link to a program and its list: #program=NAME&list=LIST,
// the list percent-encoded.
export function fragmentFor(program, list) {
  const parts = [`program=${encodeURIComponent(program)}`];
  if (list !== null) parts.push(`list=${encodeURIComponent(list)}`);
  return `#${parts.join('&')}`;
}

// {program, list} from a fragment; either is null where it is missing. A `+`
// stays a plus sign, as percent-encoding has it.
export function readFragment(hash) {
  const found = {program: null, list: null};
  for (const part of hash.replace(/^#/, '').split('&')) {
    const equals = part.indexOf('=');
    if (equals < 0) continue;
    const key = part.slice(0, equals);
    if (key !== 'program' && key !== 'list') continue;
    try {
      found[key] = decodeURIComponent(part.slice(equals + 1));
    } catch {
      found[key] = null;
    }
  }
  return found;
}

// `text` with its blanks shown: a space as ·, a tab as → padded with spaces
// to the next tab stop (every eighth column, as it was), and every newline as
// ↵ before it, so that the last line shows whether the output ends with one.
export function showBlanks(text) {
  let shown = '';
  let column = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c !== 32 && c !== 9 && c !== 10) {
      column++;
      continue;
    }
    shown += text.slice(start, i);
    start = i + 1;
    if (c === 32) {
      shown += '\u00b7';
      column++;
    } else if (c === 9) {
      const width = 8 - (column % 8);
      shown += '\u2192' + ' '.repeat(width - 1);
      column += width;
    } else {
      shown += '\u21b5\n';
      column = 0;
    }
  }
  return shown + text.slice(start);
}

// A short account of output bytes: their count, lines, and whether they end
// with a newline.
export function describeBytes(bytes) {
  if (bytes.length === 0) return 'nothing';
  let lines = 0;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 10) lines++;
  const size = bytes.length === 1 ? '1 byte' : `${bytes.length.toLocaleString('en')} bytes`;
  const lineWord = lines === 1 ? '1 newline' : `${lines.toLocaleString('en')} newlines`;
  const end = bytes[bytes.length - 1] === 10 ? 'ends with a newline' : 'no final newline';
  return `${size}, ${lineWord}; ${end}`;
}
