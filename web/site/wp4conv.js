// wp4conv in the browser: WordPerfect 4.x documents converted by the WebAssembly build of the
// filter and wp4conv's writers, with the command line's outputs, messages and statuses.
//
//   const converter = await createConverter();
//   const {output, messages, status} = converter.convert(bytes, {to: 'docx', name: 'a.wp'});
//   const {status, verdict, finding} = converter.identify(bytes, {name: 'a.wp'});
//
// `bytes` is a Uint8Array holding the whole file. `output` is the converted document's bytes
// (empty unless status is 0 or 1), `messages` the lines wp4conv writes to standard error
// ("a.wp: malformed function code at byte 12"), `status` its exit status (see `statuses`).
// `verdict` is what `wp4conv --identify` says of the file after its name, `finding` the object
// `wp4conv --identify --json` prints for it.
//
// Options: `name` names the document in messages and titles the output (after the name
// without its extension, as the command line does); `charset` is the character set of codes
// 0x80-0xFF (one of the names the command line's --charset takes; default CP437, the IBM PC
// set); `password` opens a protected document (a string, or its UTF-8 bytes, which are then
// the caller's to wipe); `onProgress(bytesRead, size)` is called as the document is read.
// The converter does one document at a time: run it in a Web Worker (worker.js).
import createWp4Core from './wp4conv-core.mjs';

export {formats} from './formats.js';

// The command line's exit statuses.
export const statuses = {
  CONVERTED: 0,  // converted
  DAMAGED: 1,    // malformed function codes: converted as far as it could be read
  REFUSED: 2,    // not a WordPerfect 4.x document, a password missing or wrong, or unreadable
  FAILED: 3,     // the converter failed
  USAGE: 64,     // an unknown format or character set
};

// `moduleOptions` go to the Emscripten module (wasmBinary, locateFile).
export async function createConverter(moduleOptions = {}) {
  const core = await createWp4Core(moduleOptions);
  const convertCall = core.cwrap('wp4_convert', 'number', ['string', 'string', 'string']);
  const identifyCall = core.cwrap('wp4_identify', 'number', ['string', 'string', 'number']);

  // Runs `call` with the document and the password where the WebAssembly side reads them.
  function withDocument(bytes, {password, onProgress}, side, call) {
    const typed = typeof password === 'string' ? new TextEncoder().encode(password) : null;
    core.wp4 = {
      read(position, into) {
        const start = Math.min(position, bytes.length);
        const part = bytes.subarray(start, start + into.length);
        into.set(part);
        if (onProgress) onProgress(start + part.length, bytes.length);
        return part.length;
      },
      password: typed ?? password ?? new Uint8Array(0),
      ...side,
    };
    try {
      return call();
    } finally {
      core.wp4 = null;
      if (typed) typed.fill(0);
    }
  }

  function convert(bytes, {to = 'text', charset = 'CP437', name = 'document', password,
                           onProgress} = {}) {
    const chunks = [];
    const messages = [];
    const status = withDocument(bytes, {password, onProgress}, {
      output(chunk) { chunks.push(chunk); },
      message(line) { messages.push(line); },
    }, () => convertCall(name, to, charset));
    return {output: status <= statuses.DAMAGED ? concat(chunks) : new Uint8Array(0), messages,
            status};
  }

  function identify(bytes, {charset = 'CP437', name = 'document', password, onProgress} = {}) {
    const messages = [];
    let verdict = '', finding = null;
    const status = withDocument(bytes, {password, onProgress}, {
      finding(line, json) {
        verdict = line;
        finding = JSON.parse(json);
      },
      message(line) { messages.push(line); },
    }, () => identifyCall(name, charset, bytes.length));
    return {status, verdict, finding, messages};
  }

  return {convert, identify};
}

function concat(chunks) {
  if (chunks.length === 1) return chunks[0];
  let size = 0;
  for (const chunk of chunks) size += chunk.length;
  const whole = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}
