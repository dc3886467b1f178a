// A static file server on 127.0.0.1 for the browser tests and the screenshot
// script: the site at /, and further folders under names of their own
// (/test-programs/ for the programs built with little memory).
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Serves `root` at /, and each folder of `mounts` ({name: folder}) at /name/.
// Resolves to {origin, close()} once it listens, on a port the system picks.
export function serve(root, mounts = {}) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let folder = path.resolve(root);
    let rest = decodeURIComponent(url.pathname);
    for (const [name, mounted] of Object.entries(mounts)) {
      if (rest.startsWith(`/${name}/`)) {
        folder = path.resolve(mounted);
        rest = rest.slice(name.length + 1);
      }
    }
    if (rest.endsWith('/')) rest += 'index.html';
    const file = path.join(folder, path.normalize(rest));
    if (!file.startsWith(folder)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {'content-type': TYPES[path.extname(file)] || 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      resolve({origin: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(done))});
    });
  });
}
