// A static server for the page, on this machine's loopback address only: for trying the page
// and for the browser test. It serves the files under one directory to GET and HEAD, with
// the page's Content-Security-Policy, and nothing else.
//
//   node web/serve.mjs [DIR] [PORT]   serves DIR (default build/wasm/site) on PORT (default
//                                     8000; 0 for any free port) until interrupted
import {createServer} from 'node:http';
import {realpath, readFile} from 'node:fs/promises';
import {extname, join, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// The page's own policy (index.html has it too), sent with every file, the worker's included.
export const CSP = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; " +
    "worker-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; " +
    "img-src 'self' data: blob:; frame-src blob:; base-uri 'none'; form-action 'none'; " +
    "frame-ancestors 'none'";

// Serves `dir` on 127.0.0.1 (`port` 0: any free port). Resolves to {origin, close()}.
export async function serve(dir, {port = 0} = {}) {
  const root = await realpath(dir);
  const server = createServer(async (request, response) => {
    const send = (status, body = '', headers = {}) => {
      response.writeHead(status, {'Content-Type': 'text/plain; charset=utf-8', ...headers});
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD')
      return send(405, 'only GET and HEAD\n', {Allow: 'GET, HEAD'});
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      return send(400, 'bad path\n');
    }
    if (path.includes('\0')) return send(400, 'bad path\n');
    if (path.endsWith('/')) path += 'index.html';
    // The file, with every link resolved, must lie inside the root.
    let file;
    try {
      file = await realpath(join(root, path));
    } catch {
      return send(404, 'not found\n');
    }
    if (!file.startsWith(root + sep)) return send(404, 'not found\n');
    const type = TYPES[extname(file)];
    if (!type) return send(404, 'not found\n');
    let body;
    try {
      body = await readFile(file);
    } catch {
      return send(404, 'not found\n');
    }
    send(200, body, {
      'Content-Type': type,
      'Content-Length': body.length,
      'Content-Security-Policy': CSP,
      'X-Content-Type-Options': 'nosniff',
      'Referrer-Policy': 'no-referrer',
      'Cache-Control': 'no-cache',
    });
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', ok);
  });
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise(ok => {
      server.closeAllConnections();
      server.close(ok);
    }),
  };
}

const USAGE = 'usage: node web/serve.mjs [DIR] [PORT]\n' +
    '  serves DIR (default build/wasm/site) at http://127.0.0.1:PORT/ (default 8000; 0 for any\n' +
    '  free port) until interrupted\n';

// The command: a wrong argument, a site that is not there or a port in use is one line on
// standard error and exit status 1 (64 for a wrong command line), never a stack trace.
async function main(args) {
  if (args.includes('-h') || args.includes('--help')) {
    process.stdout.write(USAGE);
    return 0;
  }
  const fail = (status, line) => {
    process.stderr.write(`serve.mjs: ${line}\n`);
    if (status === 64) process.stderr.write(USAGE);
    return status;
  };
  if (args.length > 2) return fail(64, `unexpected arguments: ${args.slice(2).join(' ')}`);
  const here = fileURLToPath(new URL('.', import.meta.url));
  const dir = args[0] ?? join(here, '..', 'build', 'wasm', 'site');
  const port = args[1] ?? '8000';
  if (!/^\d{1,5}$/.test(port) || Number(port) > 65535)
    return fail(64, `PORT is a number from 0 to 65535, got '${port}'`);
  const page = join(dir, 'index.html');
  try {
    await realpath(page);
  } catch {
    return fail(1, `${resolve(dir)} holds no page (no index.html): build it first, as ` +
                   'web/README.md says');
  }
  let origin;
  try {
    ({origin} = await serve(dir, {port: Number(port)}));
  } catch (error) {
    if (error.code === 'EADDRINUSE')
      return fail(1, `port ${port} is in use on 127.0.0.1 (another server, or this one ` +
                     `running already): give another, as in node web/serve.mjs ${args[0] ?? 'DIR'} 8001`);
    if (error.code === 'EACCES') return fail(1, `port ${port} may not be used by this user`);
    return fail(1, `cannot serve on port ${port}: ${error.message}`);
  }
  console.log(`wp4conv's page: ${origin}/ (serving ${resolve(dir)}; Ctrl-C stops)`);
  return null;  // serving until interrupted
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const status = await main(process.argv.slice(2));
  if (status !== null) process.exitCode = status;
}
