// The service worker that lets the page open again without a network: it keeps every file of
// the site in a cache as it is installed, then answers each request from the network where it
// can, keeping what it gets, and from the cache where it cannot.
const CACHE = 'wp4conv-site';
const FILES = ['./', 'index.html', 'page.css', 'page.js', 'formats.js', 'worker.js',
               'wp4conv.js', 'wp4conv-core.mjs', 'wp4conv-core.wasm'];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', event => {
  const {request} = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(request, {ignoreSearch: true});
      if (kept) return kept;
      throw error;
    }
  })());
});
