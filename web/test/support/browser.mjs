// Headless Chromium for the browser tests and the screenshot script: the
// system's browser (TREE_CHROMIUM, or chromium on the search path), driven by
// puppeteer-core, which downloads none of its own.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function chromiumPath() {
  if (process.env.TREE_CHROMIUM) return process.env.TREE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium found: set TREE_CHROMIUM or put chromium on the search path');
}

// A fresh browser with a profile of its own, quiet on the network: Chromium's
// own background requests are turned off. The sandbox is turned off only for
// root, where Chromium refuses to start with it.
export async function launch() {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'tree-web-'));
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-dev-shm-usage',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    userDataDir: profile,
    args,
    defaultViewport: {width: 1280, height: 900},
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}
