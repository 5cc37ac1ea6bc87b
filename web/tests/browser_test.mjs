// The page in a real browser: Debian's Chromium, headless, driven by playwright-core, against
// the site served from 127.0.0.1 by a server of the test's own. Each document is dropped or
// picked as a user would, and what the page shows and downloads is compared with what the
// native command line makes of the same file: the verdict, the messages, every format byte
// for byte, and the preview's text word for word with the text output.
//
//   node --test web/tests/        (from the repository, after the release and wasm builds)
//
// WP4_SITE (build/wasm/site), WP4CONV and WP4GEN (build/release/bin/...) and CHROMIUM (the
// chromium on PATH) say where things are; WP4_SCREENSHOT_DIR, when set, receives screenshots
// of the page with documents loaded.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {inflateRawSync} from 'node:zlib';
import {mkdtemp, readFile, rm, writeFile, mkdir} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {delimiter, join, resolve} from 'node:path';
import {existsSync} from 'node:fs';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';
import {serve} from '../serve.mjs';

const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const site = process.env.WP4_SITE ?? join(repo, 'build/wasm/site');
const wp4conv = process.env.WP4CONV ?? join(repo, 'build/release/bin/wp4conv');
const wp4gen = process.env.WP4GEN ?? join(repo, 'build/release/bin/wp4gen');
const shots = process.env.WP4_SCREENSHOT_DIR;
const DOWNLOADS = [['docx', 'Word (DOCX)', '.docx'], ['odt', 'OpenDocument (ODT)', '.odt'],
                   ['rtf', 'RTF', '.rtf'], ['html', 'HTML', '.html'],
                   ['markdown', 'Markdown', '.md'], ['pdf', 'PDF', '.pdf'],
                   ['layout', 'Layout text', '.layout.txt'], ['text', 'Text', '.txt']];
const PASSWORD = 'Kurfürstendamm';

function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(delimiter))
    if (existsSync(join(dir, name))) return join(dir, name);
  return null;
}

// ------------------------------------------------------------------ the command line's view

// wp4conv run on `name` in the documents' folder: {status, stdout (bytes), messages}.
function cli(args, {env = {}} = {}) {
  const run = spawnSync(wp4conv, args, {cwd: docs, env: {...process.env, ...env},
                                        maxBuffer: 1 << 30});
  assert.equal(run.error, undefined, `wp4conv: ${run.error}`);
  return {status: run.status, stdout: run.stdout,
          messages: run.stderr.toString().split('\n').filter(Boolean)};
}

// The text as a reader sees its words, the way the native tests compare a browser's text:
// soft hyphens are nothing; no-break and zero-width spaces and all white space part words.
function words(text) {
  return text.replace(/\u00AD/g, '').split(/[\s\u00A0\u200B\uFEFF]+/).filter(Boolean).join(' ');
}
function withoutMarkers(text) {
  // "[Header A, every page]", "[End of header A]", "[Summary]", "[Page number: …]": the
  // text's own labels, which the HTML shows through its style sheet rather than as text.
  return text.split('\n').filter(l => !/^\[[A-Z][^\]]*\]$/.test(l)).join('\n');
}

// A protected WordPerfect 4.2 document, made here apart from the converter's own code: the
// marker, the check value high byte first, then each byte XOR the key byte XOR a counter.
function protect(plain, password) {
  const key = [...Buffer.from(password, 'latin1')].map(b => (b >= 0x61 && b <= 0x7A ? b - 32 : b));
  let check = 0;
  for (const k of key) check = (((check >> 1) | (check << 15)) & 0xFFFF) ^ (k << 8);
  const out = Buffer.alloc(6 + plain.length);
  out.set([0xFE, 0xFF, 0x61, 0x61, check >> 8, check & 0xFF]);
  for (let i = 0; i < plain.length; ++i)
    out[6 + i] = plain[i] ^ key[i % key.length] ^ ((key.length + 1 + i) & 0xFF);
  return out;
}

// ------------------------------------------------------------------ the browser

let docs, server, browser;

before(async () => {
  for (const [what, path] of [['the web build', join(site, 'wp4conv-core.wasm')],
                              ['wp4conv', wp4conv]])
    assert.ok(existsSync(path), `${what} is missing: ${path}`);
  docs = await mkdtemp(join(tmpdir(), 'wp4-web-test-'));
  const example = await readFile(join(repo, 'examples/example.wp'));
  await writeFile(join(docs, 'example.wp'), example);
  await writeFile(join(docs, 'cc0-sample-42.wp'),
                  await readFile(join(repo, 'tests/fixtures/corpus/cc0-sample-42.wp')));
  // Damaged: a document that opens with its margins, as WordPerfect writes it, then a centre
  // code whose closing byte is text, twice, between sound paragraphs. (Without a code it
  // writes, a file of text lines with stray bytes is text, not a damaged document.)
  await writeFile(join(docs, 'damaged.wp'),
                  Buffer.from('\xC0\x0A\x4A\x0A\x4A\xC0First paragraph.\n\xC3\x0Cbold\n\xC3\x41 the rest\nLast one.\n', 'latin1'));
  await writeFile(join(docs, 'refused.wp'), Buffer.from('\xFFWPC\x10\x00\x00\x00\x01\x0A', 'latin1'));
  await writeFile(join(docs, 'empty.wp'), Buffer.alloc(0));
  // Protected with a password beyond ASCII: its key is the document's character set's bytes.
  await writeFile(join(docs, 'protected.wp'), protect(example, 'Kurf\x81rstendamm'));
  const extended = [];
  for (let code = 0x80; code <= 0xFF; ++code) extended.push(0xE1, code, 0xE1);
  await writeFile(join(docs, 'extended.wp'), Buffer.from([...Buffer.from('Codes: '), ...extended, 10]));
  server = await serve(site);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? onPath('chromium') ?? '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (docs) await rm(docs, {recursive: true, force: true});
});

// A fresh page, ready to convert; `problems` collects what the console and the page report,
// and `requests` every URL the page asks for.
async function openPage({zoom = 1} = {}) {
  const context = await browser.newContext({acceptDownloads: true, deviceScaleFactor: zoom,
                                            viewport: {width: 1280 / zoom, height: 900}});
  const page = await context.newPage();
  page.problems = [];
  page.requests = [];
  page.on('console', m => { if (['error', 'warning'].includes(m.type())) page.problems.push(m.text()); });
  page.on('pageerror', e => page.problems.push(e.message));
  page.on('request', r => page.requests.push(r.url()));
  page.response = await page.goto(`${server.origin}/`);
  await page.waitForSelector('body[data-ready=true]');
  return page;
}

async function pick(page, ...names) {
  await page.setInputFiles('#files', names.map(name => join(docs, name)));
}

// Drops files on the page as a file manager does.
async function dropOn(page, ...names) {
  const files = await Promise.all(names.map(async name =>
    ({name, data: (await readFile(join(docs, name))).toString('base64')})));
  const transfer = await page.evaluateHandle(files => {
    const data = new DataTransfer();
    for (const {name, data: base64} of files)
      data.items.add(new File([Uint8Array.from(atob(base64), c => c.charCodeAt(0))], name));
    return data;
  }, files);
  await page.dispatchEvent('#drop', 'dragover', {dataTransfer: transfer});
  await page.dispatchEvent('#drop', 'drop', {dataTransfer: transfer});
}

function card(page, name) {
  return page.locator('.document', {has: page.getByRole('heading', {name, exact: true})});
}

// Waits until the document's card is no longer working; its state.
async function settled(page, name) {
  const state = await page.waitForFunction(name => {
    const item = [...document.querySelectorAll('.document')]
        .find(d => d.querySelector('h3').textContent === name);
    return item?.dataset.state !== 'working' && item?.dataset.state;
  }, name);
  return state.jsonValue();
}

async function download(page, name, label, how = 'click') {
  const button = card(page, name).getByRole('button', {name: label, exact: true});
  const started = page.waitForEvent('download');
  if (how === 'keyboard') {
    await button.focus();
    await page.keyboard.press('Enter');
  } else {
    await button.click();
  }
  const file = await started;
  return {name: file.suggestedFilename(), bytes: await readFile(await file.path())};
}

// The preview's frame, once its document has loaded.
async function preview(page, name) {
  const frame = await (await card(page, name).locator('iframe.preview').elementHandle()).contentFrame();
  await frame.waitForFunction(() => document.readyState === 'complete' &&
                                    document.URL.startsWith('blob:'));
  return frame;
}

async function previewText(page, name) {
  return (await preview(page, name)).evaluate(() => document.body.innerText);
}

async function messages(page, name) {
  return card(page, name).locator('.messages li').allTextContents();
}

// The entries of a ZIP archive in order, from its central directory: name, method and
// uncompressed bytes.
function zipEntries(zip) {
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, 'not a ZIP archive');
  const entries = [];
  for (let at = zip.readUInt32LE(end + 16), n = zip.readUInt16LE(end + 10); n > 0; --n) {
    assert.equal(zip.readUInt32LE(at), 0x02014b50, 'a broken central directory');
    const method = zip.readUInt16LE(at + 10), compressed = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28), extra = zip.readUInt16LE(at + 30);
    const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
    const local = zip.readUInt32LE(at + 42);
    const data = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const stored = zip.subarray(data, data + compressed);
    entries.push({name, method, bytes: method === 8 ? inflateRawSync(stored) : stored});
    at += 46 + nameLength + extra + zip.readUInt16LE(at + 32);
  }
  return entries;
}

// The same output: byte for byte, but a package by its entries' names, order, methods and
// uncompressed bytes (the browser's build deflates with zlib, the command line's may not).
function sameOutput(to, got, want) {
  if (to !== 'docx' && to !== 'odt') return got.equals(want);
  const a = zipEntries(got), b = zipEntries(want);
  return a.length === b.length && a.every((e, i) => e.name === b[i].name &&
                                          e.method === b[i].method && e.bytes.equals(b[i].bytes));
}

// Every download of the document is the command line's output for it.
async function expectDownloadsLikeTheCommandLine(page, name, env = {}) {
  for (const [to, label, extension] of DOWNLOADS) {
    const got = await download(page, name, label);
    const want = cli(['-q', '-t', to, '-o', '-', name], {env});
    assert.ok(want.status <= 1, `wp4conv -t ${to} ${name}: status ${want.status}`);
    assert.equal(got.name, name.replace(/\.wp$/, '') + extension);
    assert.ok(sameOutput(to, got.bytes, want.stdout), `${name} as ${to} differs from wp4conv's output`);
  }
}

// ------------------------------------------------------------------ the tests

describe('the page', {timeout: 300_000}, () => {
  test('sets a policy that allows nothing remote, and asks for nothing from elsewhere', async () => {
    const page = await openPage();
    assert.match(page.response.headers()['content-security-policy'], /default-src 'none'/);
    const meta = await page.locator('meta[http-equiv=Content-Security-Policy]').getAttribute('content');
    for (const directive of meta.split(';').map(d => d.trim()))
      assert.doesNotMatch(directive, /https?:|\*|data:.*script/, directive);
    await pick(page, 'example.wp');
    assert.equal(await settled(page, 'example.wp'), 'converted');
    for (const url of page.requests)
      assert.ok(url.startsWith(server.origin) || url.startsWith('blob:') || url.startsWith('data:'), url);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  });

  test('opens again without the server once it has been loaded', async () => {
    const own = await serve(site);
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${own.origin}/`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await own.close();
    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    await pick(page, 'example.wp');
    assert.equal(await settled(page, 'example.wp'), 'converted');
    const got = await download(page, 'example.wp', 'Word (DOCX)');
    assert.ok(sameOutput('docx', got.bytes, cli(['-q', '-t', 'docx', '-o', '-', 'example.wp']).stdout));
    await context.close();
  });

  test('drops the example: its verdict, its preview and every download are the command line\'s', async () => {
    const page = await openPage();
    await page.context().setOffline(true);  // loaded: nothing more is needed from the server
    await dropOn(page, 'example.wp');
    assert.equal(await settled(page, 'example.wp'), 'converted');
    const verdict = cli(['--identify', 'example.wp']).stdout.toString().trim();
    assert.equal('example.wp: ' + await card(page, 'example.wp').locator('.verdict').textContent(), verdict);
    const text = cli(['-q', '-t', 'text', 'example.wp']).stdout.toString();
    assert.equal(words(await previewText(page, 'example.wp')), words(withoutMarkers(text)));
    await expectDownloadsLikeTheCommandLine(page, 'example.wp');
    assert.deepEqual(await messages(page, 'example.wp'), []);
    if (shots) {
      await mkdir(shots, {recursive: true});
      await card(page, 'example.wp').locator('iframe.preview').scrollIntoViewIfNeeded();
      await page.screenshot({path: join(shots, 'page.png'), fullPage: true});
      // The converted document alone, as the README's first picture.
      await card(page, 'example.wp').locator('iframe.preview').screenshot({path: join(shots, 'document.png')});
    }
    assert.deepEqual(page.problems, []);
    await page.context().close();
  });

  test('picks the real sample: every download is the command line\'s', async () => {
    const page = await openPage();
    await pick(page, 'cc0-sample-42.wp');
    assert.equal(await settled(page, 'cc0-sample-42.wp'), 'converted');
    const text = cli(['-q', '-t', 'text', 'cc0-sample-42.wp']).stdout.toString();
    assert.equal(words(await previewText(page, 'cc0-sample-42.wp')), words(text));
    await expectDownloadsLikeTheCommandLine(page, 'cc0-sample-42.wp');
    await page.context().close();
  });

  test('shows a damaged file\'s messages and converts it, refuses another kind of file and says an empty one is empty', async () => {
    const page = await openPage();
    await pick(page, 'damaged.wp', 'refused.wp', 'empty.wp');
    assert.equal(await settled(page, 'damaged.wp'), 'damaged');
    const damaged = cli(['-q', '-t', 'html', '-o', '-', 'damaged.wp']);
    assert.equal(damaged.status, 1);
    assert.deepEqual(await messages(page, 'damaged.wp'), damaged.messages);
    await expectDownloadsLikeTheCommandLine(page, 'damaged.wp');

    // A refused file's card says why once, in the verdict, offers nothing to download, and
    // speaks of no command line.
    assert.equal(await settled(page, 'refused.wp'), 'refused');
    assert.equal(cli(['-q', 'refused.wp']).status, 2);
    assert.deepEqual(await messages(page, 'refused.wp'), []);
    const refusedCard = card(page, 'refused.wp');
    assert.equal(await refusedCard.locator('button[data-format]:visible').count(), 0);
    assert.equal(await refusedCard.getByText('Download as').isVisible(), false);
    assert.equal(await refusedCard.locator('iframe.preview').isVisible(), false);
    assert.equal('refused.wp: ' + await refusedCard.locator('.verdict').textContent(),
                 cli(['--identify', 'refused.wp']).stdout.toString().trim());
    assert.doesNotMatch(await refusedCard.innerText(), /wp4conv|--/);

    assert.equal(await settled(page, 'empty.wp'), 'converted');
    const empty = cli(['-q', '-t', 'html', '-o', '-', 'empty.wp']);
    assert.equal(empty.status, 0);
    assert.deepEqual(await messages(page, 'empty.wp'), empty.messages);
    assert.equal(empty.messages.length, 1);
    await card(page, 'empty.wp').getByRole('button', {name: 'Remove'}).click();
    if (shots) await page.screenshot({path: join(shots, 'messages.png'), fullPage: true});
    await page.context().close();
  });

  test('asks for a protected document\'s password, says when it is wrong, and opens it with the right one', async () => {
    const page = await openPage();
    await pick(page, 'protected.wp');
    assert.equal(await settled(page, 'protected.wp'), 'locked');
    const item = card(page, 'protected.wp');
    assert.deepEqual(await messages(page, 'protected.wp'),
                     ['protected.wp: password-protected; enter its password']);
    const field = item.getByLabel('Password of this document');
    assert.ok(await field.evaluate(input => input === document.activeElement));
    await field.fill('not it');
    await field.press('Enter');
    assert.equal(await settled(page, 'protected.wp'), 'locked');
    assert.deepEqual(await messages(page, 'protected.wp'),
                     cli(['-q', 'protected.wp'], {env: {WP4CONV_PASSWORD: 'not it'}}).messages);
    await field.fill(PASSWORD);
    await item.getByRole('button', {name: 'Open', exact: true}).click();
    assert.equal(await settled(page, 'protected.wp'), 'converted');
    assert.equal(await field.inputValue(), '');
    assert.equal(await item.locator('form.password').isVisible(), false);
    await expectDownloadsLikeTheCommandLine(page, 'protected.wp', {WP4CONV_PASSWORD: PASSWORD});
    await page.context().close();
  });

  test('knows every character set it offers, as the command line does', async () => {
    const page = await openPage();
    const charsets = await page.locator('#charset option').evaluateAll(o => o.map(e => e.value));
    const file = (await readFile(join(docs, 'extended.wp'))).toString('base64');
    const outputs = await page.evaluate(async ([charsets, file]) => {
      const {createConverter} = await import('./wp4conv.js');
      const converter = await createConverter();
      const bytes = Uint8Array.from(atob(file), c => c.charCodeAt(0));
      const decoder = new TextDecoder();
      return charsets.map(charset => {
        const {status, output} = converter.convert(bytes, {to: 'text', charset, name: 'extended.wp'});
        return {charset, status, text: decoder.decode(output)};
      });
    }, [charsets, file]);
    for (const {charset, status, text} of outputs) {
      const want = cli(['-q', '--charset', charset, 'extended.wp']);
      assert.equal(status, want.status, charset);
      assert.equal(text, want.stdout.toString(), charset);
    }
    // Choosing a set converts the documents afresh.
    await pick(page, 'extended.wp');
    await settled(page, 'extended.wp');
    await page.getByLabel('Character set of codes 128–255').selectOption('CP850');
    assert.equal(await settled(page, 'extended.wp'), 'converted');
    const got = await download(page, 'extended.wp', 'Text');
    assert.ok(got.bytes.equals(cli(['-q', '--charset', 'CP850', 'extended.wp']).stdout));
    await page.context().close();
  });

  test('is worked with the keyboard, labels every control and reads at 200% zoom', async () => {
    const page = await openPage({zoom: 2});
    await pick(page, 'example.wp', 'protected.wp');
    await settled(page, 'example.wp');
    await settled(page, 'protected.wp');
    await preview(page, 'example.wp');
    const unnamed = await page.evaluate(() =>
      [...document.querySelectorAll('input, select, button, iframe, progress')]
        .filter(e => e.closest('[hidden]') === null)
        .filter(e => !(e.labels?.length || e.getAttribute('aria-label') || e.title ||
                       e.textContent.trim()))
        .map(e => e.outerHTML));
    assert.deepEqual(unnamed, []);
    // Tab reaches the file picker, the character set, then each document's controls in order,
    // its preview too (where the keyboard scrolls it).
    await page.locator('h1').click();  // the point Tab starts from
    const reached = [];
    // The preview's links (notes and their way back) take a Tab each: go on to the last control.
    for (let i = 0; i < 40 && reached.at(-2) !== 'Open'; ++i) {
      await page.keyboard.press('Tab');
      // Focus passes into and out of the preview's frame a moment after the key.
      await page.waitForFunction(() => document.activeElement !== document.body, null,
                                 {timeout: 2000}).catch(() => {});
      reached.push(await page.evaluate(() => {
        const e = document.activeElement;
        if (e.tagName === 'IFRAME') return 'preview';
        return e.id || e.dataset.format || e.name || e.textContent.trim();
      }));
    }
    assert.deepEqual(reached.filter((r, i) => r !== 'preview' || reached[i - 1] !== 'preview'),
                     ['files', 'charset', 'docx', 'odt', 'rtf', 'html', 'markdown', 'pdf',
                      'layout', 'text',
                      'preview', 'Remove', 'password', 'Open', 'Remove']);
    const got = await download(page, 'example.wp', 'Word (DOCX)', 'keyboard');
    assert.ok(sameOutput('docx', got.bytes, cli(['-q', '-t', 'docx', '-o', '-', 'example.wp']).stdout));
    // At 200% nothing is cut off at the side: the page is no wider than the window.
    const {scroll, client} = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth}));
    assert.ok(scroll <= client, `the page is ${scroll} px wide in a window of ${client}`);
    if (shots) await page.screenshot({path: join(shots, 'zoom-200.png')});
    await page.context().close();
  });

  test('converts a 20 MB document in the worker while the page goes on answering', async () => {
    const big = join(docs, 'big.wp');
    const made = spawnSync(wp4gen, ['--size', '20M', '-o', big]);
    assert.equal(made.status, 0, `wp4gen: ${made.stderr}`);
    const page = await openPage();
    await page.evaluate(() => {
      // The longest the page's own thread went without running a 10 ms timer.
      window.longestPause = 0;
      let last = performance.now();
      setInterval(() => {
        const now = performance.now();
        window.longestPause = Math.max(window.longestPause, now - last);
        last = now;
      }, 10);
    });
    await pick(page, 'big.wp');
    // While the worker reads, the page answers again and again and shows the progress.
    let answers = 0, progressShown = false;
    for (;;) {
      const now = await page.evaluate(() => {
        const item = document.querySelector('.document');
        const bar = item.querySelector('.progress');
        return {state: item.dataset.state, progress: !bar.hidden && bar.querySelector('progress').value};
      });
      if (now.state !== 'working') break;
      ++answers;
      progressShown ||= now.progress > 0;
    }
    assert.equal(await settled(page, 'big.wp'), 'converted');
    assert.ok(answers >= 3, `the page answered ${answers} times while it converted`);
    assert.ok(progressShown, 'no progress was shown');
    const note = await card(page, 'big.wp').locator('.preview-note').textContent();
    assert.match(note, /beginning of the document/);
    for (const [to, label] of [['text', 'Text'], ['docx', 'Word (DOCX)']]) {
      const got = await download(page, 'big.wp', label);
      assert.ok(sameOutput(to, got.bytes, cli(['-q', '-t', to, '-o', '-', 'big.wp']).stdout), to);
    }
    const pause = await page.evaluate(() => window.longestPause);
    console.log(`# 20 MB: the page answered ${answers} times while converting; ` +
                `its longest pause was ${pause.toFixed(0)} ms`);
    await page.context().close();
  });
});
