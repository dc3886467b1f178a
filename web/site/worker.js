// Runs the programs, compiled to WebAssembly, off the page's thread: one run at
// a time, each in a fresh instance of the program's module, with standard
// input, output and error as byte streams. A run that takes long never holds
// up the page; the page ends it by ending this worker.
//
// Messages in:  {id, script, wasm, input: ArrayBuffer, args: [string], stdout: 'pipe' | 'full' | 'closed'}
// Messages out: {id, type: 'progress', read, total, written}
//               {id, type: 'done', stdout: ArrayBuffer, stderr: ArrayBuffer, status}
//               {id, type: 'failed', message}
'use strict';

// Emscripten's numbers for the errors a stream reports (WASI's).
const EFBIG = 22;
const ENOSPC = 51;

// Standard output is kept up to this size; a run that writes more fails its
// write there, as under `ulimit -f`, rather than take the browser's memory.
const OUTPUT_LIMIT = 512 << 20;
const PROGRESS_EVERY_MS = 100;

const factories = new Map(); // script URL -> the program's module factory
const modules = new Map(); // wasm URL -> Promise of its compiled module

function factoryFor(script) {
  let factory = factories.get(script);
  if (factory === undefined) {
    self.createTreeProgram = undefined;
    importScripts(script);
    factory = self.createTreeProgram;
    if (typeof factory !== 'function') throw new Error(`${script} defines no program`);
    factories.set(script, factory);
  }
  return factory;
}

// Each program is compiled once and instantiated afresh for every run.
function compiled(wasm) {
  let module = modules.get(wasm);
  if (module === undefined) {
    module = fetch(wasm)
      .then((response) => {
        if (!response.ok) throw new Error(`${wasm}: ${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
    module.catch(() => modules.delete(wasm));
    modules.set(wasm, module);
  }
  return module;
}

// Bytes written to a stream, in chunks, joined once at the end.
class Sink {
  constructor(limit) {
    this.chunks = [];
    this.chunk = new Uint8Array(1 << 16);
    this.used = 0;
    this.total = 0;
    this.limit = limit;
  }
  write(bytes) {
    if (this.total + bytes.length > this.limit) return false;
    let from = 0;
    while (from < bytes.length) {
      if (this.used === this.chunk.length) {
        this.chunks.push(this.chunk);
        this.chunk = new Uint8Array(Math.min(this.chunk.length * 2, 64 << 20));
        this.used = 0;
      }
      const part = Math.min(bytes.length - from, this.chunk.length - this.used);
      this.chunk.set(bytes.subarray(from, from + part), this.used);
      this.used += part;
      from += part;
    }
    this.total += bytes.length;
    return true;
  }
  bytes() {
    const all = new Uint8Array(this.total);
    let at = 0;
    for (const chunk of this.chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    all.set(this.chunk.subarray(0, this.used), at);
    return all;
  }
}

// The bytes of a heap view, whatever its element type.
function bytesOf(buffer, offset, length) {
  return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
}

function run(message) {
  const {id} = message;
  const input = new Uint8Array(message.input);
  const stdout = new Sink(OUTPUT_LIMIT);
  const stderr = new Sink(Infinity);
  let read = 0;
  let lastProgress = performance.now();
  const progress = () => {
    const now = performance.now();
    if (now - lastProgress < PROGRESS_EVERY_MS) return;
    lastProgress = now;
    postMessage({id, type: 'progress', read, total: input.length, written: stdout.total});
  };

  return Promise.all([compiled(message.wasm), Promise.resolve(factoryFor(message.script))]).then(
    ([module, factory]) =>
      new Promise((resolve, reject) => {
        let FS = null;
        const writer = (sink, full) => (stream, buffer, offset, length) => {
          if (full) throw new FS.ErrnoError(ENOSPC);
          if (!sink.write(bytesOf(buffer, offset, length))) throw new FS.ErrnoError(EFBIG);
          progress();
          return length;
        };
        const settings = {
          arguments: message.args,
          instantiateWasm(imports, receive) {
            WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), reject);
            return {};
          },
          preRun: [
            (program) => {
              FS = program.FS;
              FS.init(
                () => null,
                () => {},
                () => {},
              );
              // Whole blocks at a time, where the callbacks above take a byte each.
              const [inStream, outStream, errStream] = [0, 1, 2].map((fd) => FS.getStream(fd));
              inStream.stream_ops = {
                ...inStream.stream_ops,
                read(stream, buffer, offset, length) {
                  const part = Math.min(length, input.length - read);
                  bytesOf(buffer, offset, part).set(input.subarray(read, read + part));
                  read += part;
                  progress();
                  return part;
                },
              };
              outStream.stream_ops = {...outStream.stream_ops, write: writer(stdout, message.stdout === 'full')};
              errStream.stream_ops = {...errStream.stream_ops, write: writer(stderr, false)};
              if (message.stdout === 'closed') FS.close(outStream);
            },
          ],
          onExit(status) {
            const out = stdout.bytes().buffer;
            const err = stderr.bytes().buffer;
            resolve({id, type: 'done', stdout: out, stderr: err, status});
          },
          onAbort(what) {
            reject(new Error(`the program stopped: ${what}`));
          },
          print() {},
          printErr() {},
        };
        factory(settings).catch(reject);
      }),
  );
}

// Runs go one after another, in the order they came.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(() =>
    run(message).then(
      (result) => postMessage(result, [result.stdout, result.stderr]),
      (error) => postMessage({id: message.id, type: 'failed', message: String(error && error.message ? error.message : error)}),
    ),
  );
};
