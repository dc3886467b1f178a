// Screenshots of the built site in headless Chromium: README's picture of the
// page, and with --each one per program on its first example.
//
//   node web/tools/screenshots.mjs --site build/web/site --readme docs/web-page.png
//   node web/tools/screenshots.mjs --site build/web/site --each build/web/screenshots
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {parseArgs} from 'node:util';
import {openSession} from '../test/support/session.mjs';
import {README_SHOT, fragmentOf, pageShot} from '../test/support/shots.mjs';

const {values} = parseArgs({options: {site: {type: 'string'}, readme: {type: 'string'}, each: {type: 'string'}}});
if (!values.site || (!values.readme && !values.each)) {
  console.error('usage: screenshots.mjs --site SITE [--readme FILE.png] [--each FOLDER]');
  process.exit(2);
}
process.env.TREE_SITE = values.site;
const session = await openSession();
try {
  if (values.readme) {
    writeFileSync(values.readme, await pageShot(session, fragmentOf(README_SHOT)));
    console.log(`wrote ${values.readme}`);
  }
  if (values.each) {
    mkdirSync(values.each, {recursive: true});
    const {programs} = JSON.parse(readFileSync(path.join(values.site, 'programs.json'), 'utf8'));
    for (const {name, examples} of programs) {
      const file = path.join(values.each, `${name}.png`);
      writeFileSync(file, await pageShot(session, fragmentOf({program: name, list: examples[0].list})));
      console.log(`wrote ${file}`);
    }
  }
} finally {
  await session.close();
}
