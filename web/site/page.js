// The page: documents dropped or chosen are examined and converted in the worker (worker.js),
// each shown as a card with its verdict, its messages, a preview of its HTML in a sandboxed
// frame and its downloads. Nothing leaves the browser.
import {formats} from './formats.js';

// The preview shows at most this much of a document's HTML; the download has all of it.
const PREVIEW_BYTES = 1 << 20;
// A document's own progress bar appears from this size on.
const PROGRESS_FROM = 1 << 20;
const REFUSED = 2;

const state = document.getElementById('state');
const list = document.getElementById('documents');
const template = document.getElementById('document-template');
const charsetChoice = document.getElementById('charset');
const picker = document.getElementById('files');
const drop = document.getElementById('drop');

// Once loaded, the page opens again without a network, where the browser allows a service
// worker (over https, or from this machine).
navigator.serviceWorker?.register('offline.js').catch(() => {});

// ------------------------------------------------------------------ the worker

const worker = new Worker(new URL('worker.js', import.meta.url), {type: 'module'});
const jobs = new Map();
let nextJob = 1;
let nextCard = 1;

worker.onmessage = ({data}) => {
  if ('ready' in data) {
    state.textContent = data.ready ? 'Ready: drop or choose WordPerfect 4.x files.'
                                   : `The converter could not start: ${data.error}`;
    document.body.dataset.ready = String(data.ready);
    return;
  }
  const job = jobs.get(data.id);
  if (data.progress) {
    job.onProgress?.(...data.progress);
    return;
  }
  jobs.delete(data.id);
  if (data.error) job.reject(new Error(data.error));
  else job.resolve(data.result);
};

// Runs `task` ('identify' or 'convert') on `file` in the worker.
async function run(task, file, options, onProgress) {
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    throw Object.assign(new Error(`cannot read: ${error.message}`), {unreadable: true});
  }
  const id = nextJob++;
  const password = options.password?.slice();  // the worker wipes its copy
  return new Promise((resolve, reject) => {
    jobs.set(id, {resolve, reject, onProgress});
    worker.postMessage({id, task, bytes, options: {...options, password}},
                       password ? [bytes, password.buffer] : [bytes]);
  });
}

// ------------------------------------------------------------------ one document

class DocumentCard {
  constructor(file) {
    this.file = file;
    this.password = null;  // UTF-8 bytes, wiped when the card goes
    this.outputs = new Map();  // format -> Blob, for the current character set and password
    this.urls = [];
    this.opening = 0;  // which open() is the latest: an earlier one's results are stale
    const item = template.content.firstElementChild.cloneNode(true);
    this.item = item;
    this.part = name => item.querySelector(`.${name}`);
    const id = `document-${nextCard++}`;
    this.part('name').textContent = file.name;
    this.part('name').id = `${id}-name`;
    item.querySelector('article').setAttribute('aria-labelledby', `${id}-name`);
    this.part('downloads').setAttribute('aria-label', `Download ${file.name} as`);
    this.part('preview').title = `Preview of ${file.name}`;
    this.buttons = formats.filter(f => f.to !== 'trace').map(format => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = format.label;
      button.dataset.format = format.to;
      button.disabled = true;
      button.addEventListener('click', () => this.download(format));
      this.part('buttons').append(button);
      return button;
    });
    this.part('password').addEventListener('submit', event => {
      event.preventDefault();
      const field = this.part('password').elements.password;
      this.forget();
      this.password = new TextEncoder().encode(field.value);
      field.value = '';
      this.open();
    });
    this.part('remove').addEventListener('click', () => this.remove());
    list.append(item);
  }

  options(to) {
    return {to, name: this.file.name, charset: charsetChoice.value, password: this.password};
  }

  // Shows the progress of reading the document, labelled `what`.
  progress(what) {
    const line = this.part('progress');
    const bar = line.querySelector('progress');
    this.part('progress-label').textContent = what;
    bar.value = 0;
    line.hidden = this.file.size < PROGRESS_FROM;
    return (read, size) => { bar.value = size > 0 ? read / size : 1; };
  }

  busy(what) {
    this.item.dataset.state = 'working';
    this.part('verdict').textContent = what;
    for (const button of this.buttons) button.disabled = true;
  }

  show(messages, kind) {
    const shown = this.part('messages');
    shown.replaceChildren(...messages.map(line => {
      const item = document.createElement('li');
      item.textContent = line;
      return item;
    }));
    shown.className = `messages ${kind}`;
  }

  // Examines the document, then converts it to HTML for the preview and the HTML download.
  async open() {
    const opening = ++this.opening;
    this.outputs.clear();
    this.busy('Examining…');
    try {
      const look = await run('identify', this.file, this.options(), this.progress('Examining'));
      if (opening !== this.opening) return;
      this.part('verdict').textContent = look.verdict;
      const html = await run('convert', this.file, this.options('html'),
                             this.progress('Converting'));
      if (opening !== this.opening) return;
      this.part('progress').hidden = true;
      const finding = look.finding ?? {};
      const locked = finding.protected && finding.password !== 'fits';
      this.part('password').hidden = !locked;
      if (html.status >= REFUSED) {
        this.item.dataset.state = locked ? 'locked' : 'refused';
        // The verdict says why a file of another kind is refused: its message would say it
        // again, in the words of the command line.
        this.show(locked || html.status > REFUSED ? html.messages : [], 'refused');
        this.part('downloads').hidden = true;
        this.preview(null);
        if (locked) this.part('password').elements.password.focus();
        return;
      }
      this.item.dataset.state = html.status === 0 ? 'converted' : 'damaged';
      this.show(html.messages, html.status === 0 ? 'converted' : 'damaged');
      this.outputs.set('html', new Blob([html.output], {type: 'text/html;charset=utf-8'}));
      this.preview(html.output);
      this.part('downloads').hidden = false;
      for (const button of this.buttons) button.disabled = false;
    } catch (error) {
      if (opening === this.opening) this.failed(error);
    }
  }

  failed(error) {
    this.part('progress').hidden = true;
    this.item.dataset.state = 'failed';
    this.show([error.unreadable ? `${this.file.name}: ${error.message}`
                                : `${this.file.name}: the converter failed (${error.message})`],
              'refused');
  }

  preview(html) {
    const frame = this.part('preview');
    const note = this.part('preview-note');
    frame.hidden = html === null;
    this.part('preview-label').hidden = html === null;
    note.hidden = true;
    if (html === null) return;
    let shown = html;
    if (html.length > PREVIEW_BYTES) {
      // The HTML writer ends every paragraph with a line end: the preview stops at one.
      const end = html.lastIndexOf(10, PREVIEW_BYTES);
      shown = new Blob([html.subarray(0, end + 1), '</body>\n</html>\n']);
      note.textContent = `The preview shows the beginning of the document (${megabytes(end + 1)}` +
                         ` of ${megabytes(html.length)} MB of HTML); the downloads hold all of it.`;
      note.hidden = false;
    }
    frame.src = this.url(new Blob([shown], {type: 'text/html;charset=utf-8'}));
  }

  url(blob) {
    const url = URL.createObjectURL(blob);
    this.urls.push(url);
    return url;
  }

  async download(format) {
    const button = this.buttons.find(b => b.dataset.format === format.to);
    let blob = this.outputs.get(format.to);
    const opening = this.opening;
    if (!blob) {
      button.disabled = true;
      button.setAttribute('aria-busy', 'true');
      try {
        const result = await run('convert', this.file, this.options(format.to),
                                 this.progress(`Converting to ${format.label}`));
        this.part('progress').hidden = true;
        if (result.status >= REFUSED) {
          this.show(result.messages, 'refused');
          return;
        }
        blob = new Blob([result.output], {type: format.type});
        if (opening === this.opening) this.outputs.set(format.to, blob);
      } catch (error) {
        this.failed(error);
        return;
      } finally {
        button.disabled = false;
        button.removeAttribute('aria-busy');
      }
    }
    const link = document.createElement('a');
    link.href = this.url(blob);
    link.download = stem(this.file.name) + format.extension;
    link.click();
  }

  forget() {
    if (this.password) this.password.fill(0);
    this.password = null;
  }

  remove() {
    this.forget();
    for (const url of this.urls) URL.revokeObjectURL(url);
    const next = this.item.nextElementSibling ?? this.item.previousElementSibling;
    this.item.remove();
    cards.delete(this);
    (next?.querySelector('.remove') ?? picker).focus();
  }
}

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function megabytes(bytes) {
  return (bytes / 1e6).toFixed(1);
}

// ------------------------------------------------------------------ picking and dropping

const cards = new Set();

function add(files) {
  for (const file of files) {
    const card = new DocumentCard(file);
    cards.add(card);
    card.open();
  }
}

picker.addEventListener('change', () => {
  add([...picker.files]);
  picker.value = '';
});

// Files may be dropped anywhere on the page; the drop zone shows that they are welcome.
document.addEventListener('dragover', event => {
  if (!event.dataTransfer.types.includes('Files')) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  drop.classList.add('over');
});
document.addEventListener('dragleave', event => {
  if (event.relatedTarget === null) drop.classList.remove('over');
});
document.addEventListener('drop', event => {
  event.preventDefault();
  drop.classList.remove('over');
  add([...event.dataTransfer.files]);
});

charsetChoice.addEventListener('change', () => {
  for (const card of cards) card.open();
});
