// One served site and one headless browser for a file of browser tests.
//
//   const session = await openSession();
//   const page = await session.page('#program=avl-stub&list=0');
//   ...
//   await session.close();
//
// The site is TREE_SITE (build/web/site), the programs built with little
// memory TREE_TEST_PROGRAMS, served at /test-programs/. Every request any page
// makes is kept, so that a test can see that none leaves the site.
import {launch} from './browser.mjs';
import {serve} from './server.mjs';

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests through ctest (cmake --workflow --preset web)`);
  return value;
}

export async function openSession() {
  const mounts = process.env.TREE_TEST_PROGRAMS ? {'test-programs': process.env.TREE_TEST_PROGRAMS} : {};
  const server = await serve(required('TREE_SITE'), mounts);
  const browser = await launch();
  const requests = [];
  const problems = [];
  const session = {
    origin: server.origin,
    requests,
    problems,
    browser,
    // A new page at the site, with `fragment`, once the page has started;
    // a run it starts is not waited for.
    async page(fragment = '', {viewport} = {}) {
      const page = await browser.newPage();
      // Every wait is for an event of the page's own, however long a loaded
      // machine takes to get there; ctest's timeout is the one that stops a hang.
      page.setDefaultTimeout(0);
      if (viewport) await page.setViewport(viewport);
      page.on('request', (request) => requests.push(request.url()));
      page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push(`console: ${message.text()}`);
      });
      await page.goto(`${server.origin}/${fragment}`);
      await page.waitForFunction(() => document.body.dataset.ready === 'true');
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
  return session;
}

// Waits until the page's latest run has ended: its Run button is free again.
export async function settled(page) {
  await page.waitForFunction(() => !document.body.classList.contains('busy') && document.getElementById('run').disabled === false);
}

// Runs through window.treePrograms.run in the page, bytes in and out as byte
// strings (a character a byte).
export async function runInPage(page, name, input, args = [], options = {}) {
  return page.evaluate(
    async (name, input, args, options) => {
      const bytes = Uint8Array.from(input, (c) => c.charCodeAt(0));
      const result = await window.treePrograms.run(name, bytes, args, options);
      const text = (data) => {
        let s = '';
        for (let i = 0; i < data.length; i += 8192) s += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
        return s;
      };
      return {stdout: text(result.stdout), stderr: text(result.stderr), status: result.status, stdoutIsBytes: result.stdout instanceof Uint8Array && result.stderr instanceof Uint8Array};
    },
    name,
    input,
    args,
    options,
  );
}
