// Converts documents off the page's thread, one at a time, in the order they are asked for.
// The converter is made as the worker starts, so that once the page has loaded nothing more
// is fetched.
//
// In:  {id, task: 'identify' | 'convert', bytes: ArrayBuffer (transferred), options}, the
//      options of wp4conv.js's identify and convert (password as UTF-8 bytes).
// Out: {ready: true} once the converter is made, or {ready: false, error};
//      {id, progress: [bytesRead, size]} while a large document is read;
//      {id, result}, the call's result with its output's buffer transferred, or {id, error}
//      when the converter itself failed (it is then made afresh for the next document).
import {createConverter} from './wp4conv.js';

// Progress is told at most once for each step of this size.
const PROGRESS_STEP = 1 << 20;

let converter = createConverter();
converter.then(() => self.postMessage({ready: true}),
               error => self.postMessage({ready: false, error: String(error)}));

self.onmessage = async ({data: {id, task, bytes, options}}) => {
  try {
    const made = await converter;
    let told = 0;
    const onProgress = (read, size) => {
      if (size < PROGRESS_STEP || (read - told < PROGRESS_STEP && read < size)) return;
      told = read;
      self.postMessage({id, progress: [read, size]});
    };
    const document = new Uint8Array(bytes);
    const started = performance.now();
    const result = task === 'identify'
        ? made.identify(document, {...options, onProgress})
        : made.convert(document, {...options, onProgress});
    result.milliseconds = performance.now() - started;
    self.postMessage({id, result}, result.output ? [result.output.buffer] : []);
  } catch (error) {
    // An aborted WebAssembly instance cannot be used again.
    converter = createConverter();
    self.postMessage({id, error: String(error)});
  } finally {
    if (options?.password) options.password.fill(0);
  }
};
