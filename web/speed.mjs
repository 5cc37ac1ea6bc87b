// The converter's speed in the browser as a ratio to the native command line's on the same
// document, and the size of what the page loads. The document is converted in the page's own
// Web Worker in headless Chromium (the conversion's time as the worker measures it, best of
// three), and by wp4conv with its output to /dev/null (best of three), in one run.
//
//   node web/speed.mjs DOCUMENT [FORMAT...]     (default formats: text html docx)
//
// WP4_SITE, WP4CONV and CHROMIUM as for the browser test.
import {execFileSync} from 'node:child_process';
import {existsSync, readFileSync} from 'node:fs';
import {basename, delimiter, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';
import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';

const repo = resolve(fileURLToPath(new URL('..', import.meta.url)));
const site = process.env.WP4_SITE ?? join(repo, 'build/wasm/site');
const wp4conv = process.env.WP4CONV ?? join(repo, 'build/release/bin/wp4conv');
const [document, ...asked] = process.argv.slice(2);
if (!document) {
  console.error('usage: node web/speed.mjs DOCUMENT [FORMAT...]');
  process.exit(64);
}
const formats = asked.length ? asked : ['text', 'html', 'docx'];
const RUNS = 3;

const onPath = name => (process.env.PATH ?? '').split(delimiter).map(d => join(d, name))
    .find(existsSync);

for (const file of ['wp4conv-core.wasm', 'wp4conv-core.mjs']) {
  const bytes = readFileSync(join(site, file));
  console.log(`${file}: ${(bytes.length / 1024).toFixed(0)} KB, ` +
              `${(gzipSync(bytes, {level: 9}).length / 1024).toFixed(0)} KB gzipped`);
}

const native = to => {
  let best = Infinity;
  for (let i = 0; i < RUNS; ++i) {
    const started = performance.now();
    execFileSync(wp4conv, ['-q', '-t', to, '-o', '/dev/null', document]);
    best = Math.min(best, performance.now() - started);
  }
  return best;
};

const server = await serve(site);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? onPath('chromium') ?? '/usr/bin/chromium',
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForSelector('body[data-ready=true]');
  const bytes = readFileSync(document);
  const size = (bytes.length / 1e6).toFixed(1);
  // The document goes to the page once; each run hands the worker a copy of it.
  await page.evaluate(async base64 => {
    window.speedDocument = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    window.speedWorker = new Worker('worker.js', {type: 'module'});
    await new Promise(ok => { window.speedWorker.onmessage = ok; });
  }, bytes.toString('base64'));
  for (const to of formats) {
    const inBrowser = await page.evaluate(async ([to, runs, name]) => {
      let best = Infinity, status;
      for (let id = 1; id <= runs; ++id) {
        const copy = window.speedDocument.slice().buffer;
        const result = await new Promise(ok => {
          window.speedWorker.onmessage = ({data}) => { if (!data.progress) ok(data.result); };
          window.speedWorker.postMessage({id, task: 'convert', bytes: copy,
                                          options: {to, name}}, [copy]);
        });
        best = Math.min(best, result.milliseconds);
        status = result.status;
      }
      return {best, status};
    }, [to, RUNS, basename(document)]);
    const cli = native(to);
    console.log(`${basename(document)} (${size} MB) to ${to}: ${inBrowser.best.toFixed(0)} ms in ` +
                `the browser's worker (status ${inBrowser.status}), ${cli.toFixed(0)} ms native; ` +
                `ratio ${(inBrowser.best / cli).toFixed(2)}`);
  }
} finally {
  await browser.close();
  await server.close();
}
