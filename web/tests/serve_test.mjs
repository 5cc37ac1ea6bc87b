// The page's server as a user starts it (node web/serve.mjs [DIR] [PORT]): a port in use, a
// site not built yet and a wrong port each give one line that says what to do, never a stack
// trace.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtemp, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from '../serve.mjs';

const script = fileURLToPath(new URL('../serve.mjs', import.meta.url));

function start(...args) {
  const run = spawnSync(process.execPath, [script, ...args], {timeout: 30_000});
  return {status: run.status, out: run.stdout.toString(), err: run.stderr.toString()};
}

test('a busy port, a missing site and a wrong port are one line each, and no trace', async () => {
  const site = await mkdtemp(join(tmpdir(), 'wp4-serve-test-'));
  await writeFile(join(site, 'index.html'), '<!DOCTYPE html><title>x</title>');
  const running = await serve(site);
  try {
    const port = new URL(running.origin).port;
    const busy = start(site, port);
    assert.equal(busy.status, 1);
    assert.equal(busy.err, `serve.mjs: port ${port} is in use on 127.0.0.1 (another server, or ` +
                           `this one running already): give another, as in node web/serve.mjs ` +
                           `${site} 8001\n`);
    const missing = start(join(site, 'not-built'), '0');
    assert.equal(missing.status, 1);
    assert.match(missing.err, /^serve\.mjs: .*not-built holds no page \(no index\.html\): build it first, as web\/README\.md says\n$/);
    const wrong = start(site, 'eighty');
    assert.equal(wrong.status, 64);
    assert.match(wrong.err, /^serve\.mjs: PORT is a number from 0 to 65535, got 'eighty'\nusage: node web\/serve\.mjs \[DIR\] \[PORT\]\n/);
    const help = start('--help');
    assert.equal(help.status, 0);
    assert.match(help.out, /^usage: node web\/serve\.mjs \[DIR\] \[PORT\]/);
    for (const run of [busy, missing, wrong]) assert.doesNotMatch(run.err, /\n\s+at /);
  } finally {
    await running.close();
    await rm(site, {recursive: true, force: true});
  }
});
