// The page's reading of lists and output bytes, under Node: what decides
// whether a picture is drawn, what the generator makes, the link's fragment,
// and the blanks made visible.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {countValues, describeBytes, fragmentFor, makeList, readFragment, showBlanks} from '../../site/lists.js';

describe('countValues', () => {
  const rows = [
    ['counted', '3 2 1 3', 3],
    ['counted', '5 1 2', 2], // the list ends early: the values there are
    ['counted', '0', 0],
    ['counted', '-4 1 2', 0],
    ['counted', '', 0],
    ['zero', '4 9 -2 0 7', 3],
    ['zero', '4 9 -00 7', 2],
    ['zero', '4 9', 2],
    ['zero', '  \n', 0],
    ['zero-or-word', '4 9 x 7 0', 2],
    ['zero', '4 9 x 7 0', 4], // only the zero ends it; the program stops at x with status 2
  ];
  for (const [form, text, count] of rows) {
    test(`${form} ${JSON.stringify(text)} holds ${count}`, () => assert.equal(countValues(form, text), count));
  }
});

// A fixed sequence in [0, 1), so that a list is the same every time.
function sequence(...values) {
  let at = 0;
  return () => values[at++ % values.length];
}

describe('makeList', () => {
  test('a counted list starts with its count', () => {
    assert.equal(makeList('counted', {length: 3, low: 1, high: 10, order: 'random'}, sequence(0, 0.5, 0.99)), '3 1 6 10');
  });
  test('a zero-terminated list ends with a 0 and holds none', () => {
    // The 0 drawn second is drawn again.
    const list = makeList('zero', {length: 3, low: -1, high: 1, order: 'random'}, sequence(0, 0.5, 0.99, 0.99));
    assert.equal(list, '-1 1 1 0');
  });
  test('sorted and descending orders, the range either way round', () => {
    const draw = sequence(0.7, 0.1, 0.4);
    assert.equal(makeList('counted', {length: 3, low: 9, high: 0, order: 'sorted'}, draw), '3 1 4 7');
    assert.equal(makeList('zero-or-word', {length: 3, low: 0, high: 9, order: 'descending'}, sequence(0.7, 0.1, 0.4)), '7 4 1 0');
  });
  test('the range is kept to 32 bits and an empty list is only its end', () => {
    assert.equal(makeList('counted', {length: 2, low: -1e12, high: 1e12, order: 'sorted'}, sequence(0, 0.9999999999)), '2 -2147483648 2147483647');
    assert.equal(makeList('counted', {length: 0, low: 1, high: 2, order: 'random'}), '0');
    assert.equal(makeList('zero', {length: 0, low: 1, high: 2, order: 'random'}), '0');
  });
  test('a zero-terminated list of only zeros cannot be made', () => {
    assert.throws(() => makeList('zero', {length: 2, low: 0, high: 0, order: 'random'}), /cannot hold 0/);
  });
});

describe('the link', () => {
  const rows = [
    ['bst-prefix-drawn', '3 2 1 3'],
    ['value-avl-deepest', '1 + 2\n\t0 & # %'],
    ['avl-stub', ''],
  ];
  for (const [program, list] of rows) {
    test(`${program} ${JSON.stringify(list)} round-trips`, () => {
      const fragment = fragmentFor(program, list);
      assert.match(fragment, /^#program=[^&]*&list=[^&#\s]*$/);
      assert.deepEqual(readFragment(fragment), {program, list});
    });
  }
  test('a list left out, a broken escape and other keys', () => {
    assert.deepEqual(readFragment(fragmentFor('avl-stub', null)), {program: 'avl-stub', list: null});
    assert.deepEqual(readFragment('#list=%E0%A4%A&program=x&other=1'), {program: 'x', list: null});
    assert.deepEqual(readFragment(''), {program: null, list: null});
    assert.equal(readFragment('#list=1+2').list, '1+2');
  });
});

describe('showBlanks', () => {
  const rows = [
    ['Suma je : 8', 'Suma\u00b7je\u00b7:\u00b78'],
    ['\t\t~\n', '\u2192       \u2192       ~\u21b5\n'],
    ['ab\tc\n\n', 'ab\u2192     c\u21b5\n\u21b5\n'],
    ['', ''],
  ];
  for (const [text, shown] of rows) {
    test(JSON.stringify(text), () => assert.equal(showBlanks(text), shown));
  }
});

describe('describeBytes', () => {
  const bytes = (text) => new TextEncoder().encode(text);
  const rows = [
    ['', 'nothing'],
    ['\n', '1 byte, 1 newline; ends with a newline'],
    ['a\nb', '3 bytes, 1 newline; no final newline'],
    ['x'.repeat(1234), '1,234 bytes, 0 newlines; no final newline'],
  ];
  for (const [text, said] of rows) {
    test(JSON.stringify(text.slice(0, 8)), () => assert.equal(describeBytes(bytes(text)), said));
  }
});
