// The page's pictures: README's, docs/web-page.png, is what the page shows
// now (made again by `node web/tools/screenshots.mjs --site build/web/site
// --readme docs/web-page.png`); and one per program on its first example,
// kept in TREE_SCREENSHOTS for CI to save.
import assert from 'node:assert/strict';
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {openSession, required} from '../support/session.mjs';
import {README_SHOT, fragmentOf, pageShot, pictureDifference} from '../support/shots.mjs';

let session;
before(async () => {
  session = await openSession();
});
after(() => session.close());

test("README's picture of the page is current", async () => {
  const kept = readFileSync(path.join(required('TREE_DOCS'), 'web-page.png'));
  const now = await pageShot(session, fragmentOf(README_SHOT));
  const page = await session.page();
  const difference = await pictureDifference(page, kept, now);
  await page.close();
  const remake = 'make it again: node web/tools/screenshots.mjs --site build/web/site --readme docs/web-page.png';
  assert.notEqual(difference, null, `docs/web-page.png is not the size of the page now; ${remake}`);
  assert.ok(difference < 0.005, `${(difference * 100).toFixed(2)}% of docs/web-page.png differs from the page now; ${remake}`);
});

test('a screenshot of the page for each program, its picture drawn', async () => {
  const folder = required('TREE_SCREENSHOTS');
  mkdirSync(folder, {recursive: true});
  const page = await session.page();
  const {programs} = await page.evaluate(() => window.treePrograms.ready);
  await page.close();
  for (const {name, examples} of programs) {
    const png = await pageShot(session, fragmentOf({program: name, list: examples[0].list}));
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    writeFileSync(path.join(folder, `${name}.png`), png);
  }
  assert.deepEqual(session.problems, []);
});
