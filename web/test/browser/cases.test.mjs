// Every row of every end-to-end case table, run in the browser by
// window.treePrograms.run: standard output, standard error and the exit
// status are the native program's, byte for byte. A row that writes to a full
// device or a closed standard output runs with the worker's stand-in for it.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {firstDifference, loadCases} from '../support/cases.mjs';
import {openSession, required, runInPage} from '../support/session.mjs';

const cases = loadCases(required('TREE_CASES'));
const programs = [...new Set(cases.map((row) => row.program))];

let session;
let page;
before(async () => {
  session = await openSession();
  page = await session.page();
});
after(() => session.close());

test('the tables hold rows of all fourteen programs', async () => {
  const names = await page.evaluate(() => window.treePrograms.ready.then((data) => data.programs.map((each) => each.name)));
  assert.deepEqual([...programs].sort(), [...names].sort());
  assert.equal(names.length, 14);
});

for (const program of programs) {
  describe(program, () => {
    for (const row of cases.filter((each) => each.program === program)) {
      test(`${row.file}:${row.line} ${row.name}`, async () => {
        const result = await runInPage(page, program, row.input, row.args, {stdout: row.stdout});
        assert.ok(result.stdoutIsBytes, 'stdout and stderr come back as Uint8Array');
        assert.equal(firstDifference(row.out, result.stdout), '', 'standard output');
        if (row.errPattern !== null) {
          assert.match(result.stderr, new RegExp(`^(?:${row.errPattern})$`), 'standard error');
        } else {
          assert.equal(firstDifference(row.err || '', result.stderr), '', 'standard error');
        }
        assert.equal(result.status, row.status, `exit status (standard error: ${JSON.stringify(result.stderr)})`);
      });
    }
  });
}

test('no request left the site', () => {
  const outside = session.requests.filter((url) => !url.startsWith(`${session.origin}/`));
  assert.deepEqual(outside, []);
  assert.deepEqual(session.problems, []);
});
