// The page's offline copy. The build writes this file with the list of the page's
// files and a version made from their contents, so a new build is a new worker: it
// fetches the new files into a cache of its own while the old one still serves, and
// once it takes over (when no page of the old one is open, or when the open page
// says it has all it needs) the old cache goes. Every request of the page is
// answered from the cache when it is there, else from the network, and a file the
// list lacks (the WAV sounds of a browser without Opus) is kept once fetched.
'use strict';

const kVersion = '@VESPERA_SITE_VERSION@';
const kFiles = [@VESPERA_SITE_FILES@];
const kCache = 'vespera-' + kVersion;

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache, so that no file of an older build slips in.
  event.waitUntil(caches.open(kCache).then((cache) =>
    cache.addAll(kFiles.map((file) => new Request(file, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('vespera-') && name !== kCache)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'activate') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache).then(async (cache) => {
    // The URL options do not change the files.
    const cached = await cache.match(request, { ignoreSearch: true });
    if (cached) return cached;
    const response = await fetch(request);
    if (response.ok && request.mode !== 'navigate') cache.put(request, response.clone());
    return response;
  }));
});
