// The page's side of the worker (worker.js): runs a program on a list and
// hands back its standard output and error as bytes and its exit status.
//
//   const runner = new Runner(new URL('programs/', location.href));
//   const {stdout, stderr, status} = await runner.run('bst-prefix-drawn', '3 2 1 3', [], {onProgress});
//
// Runs go one after another. cancel() ends the run under way and every run
// waiting, which reject with an error named AbortError; the next run gets a
// fresh worker.

export class Runner {
  // `programs`: the folder of the programs' .js and .wasm files; `workerUrl`: worker.js.
  constructor(programs, workerUrl = new URL('worker.js', import.meta.url)) {
    this.programs = programs;
    this.workerUrl = workerUrl;
    this.worker = null;
    this.pending = new Map(); // id -> {resolve, reject, onProgress}
    this.nextId = 1;
  }

  // `input`: a string (sent as UTF-8) or bytes; `args`: the command-line
  // arguments; options.stdout 'full' or 'closed' stands for a full device or
  // a closed standard output; options.onProgress({read, total, written}).
  run(name, input, args = [], options = {}) {
    const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : new Uint8Array(input);
    const copy = bytes.slice().buffer; // the worker takes it over
    const id = this.nextId++;
    const script = new URL(`${name}.js`, this.programs).href;
    const wasm = new URL(`${name}.wasm`, this.programs).href;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, onProgress: options.onProgress});
      this.ensureWorker().postMessage(
        {id, script, wasm, input: copy, args: [...args], stdout: options.stdout || 'pipe'},
        [copy],
      );
    });
  }

  cancel() {
    if (this.worker === null) return;
    this.worker.terminate();
    this.worker = null;
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const {reject} of waiting) {
      const error = new Error('the run was cancelled');
      error.name = 'AbortError';
      reject(error);
    }
  }

  get busy() {
    return this.pending.size > 0;
  }

  ensureWorker() {
    if (this.worker !== null) return this.worker;
    const worker = new Worker(this.workerUrl);
    worker.onmessage = (event) => {
      const message = event.data;
      const waiting = this.pending.get(message.id);
      if (waiting === undefined) return;
      if (message.type === 'progress') {
        if (waiting.onProgress) waiting.onProgress(message);
        return;
      }
      this.pending.delete(message.id);
      if (message.type === 'done') {
        waiting.resolve({
          stdout: new Uint8Array(message.stdout),
          stderr: new Uint8Array(message.stderr),
          status: message.status,
        });
      } else {
        waiting.reject(new Error(message.message));
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const waiting = [...this.pending.values()];
      this.pending.clear();
      this.worker = null;
      worker.terminate();
      for (const {reject} of waiting) reject(new Error(`the worker failed: ${event.message}`));
    };
    this.worker = worker;
    return worker;
  }
}
