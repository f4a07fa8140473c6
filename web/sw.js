// The browser edition's service worker: it keeps the page, the program and
// the page's icon of one version in a cache of their own, so that the page
// loads and runs with no network after its first visit (the large icons only
// installing asks for come from the network). tools/web_site.py writes
// the version and the list of files in.
//
// A new version installs beside the running one and waits: the page offers
// to reload into it (the message 'take-over'), so that no code is swapped
// under a conversation.
'use strict';

const VERSION = '@VERSION@';
const SHELL = ['@FILES@'];
const CACHE = `brintle-${VERSION}`;
const PAGE = new URL('./', self.location).href;
const INDEX = new URL('index.html', self.location).href;

// A file named by its content may come from the browser's HTTP cache (the
// page has just fetched it); the page and the manifest are asked for anew.
const HASHED = /\.[0-9a-f]{12}\.[a-z0-9]+$/;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SHELL.map((file) =>
    new Request(file, { cache: HASHED.test(file) ? 'default' : 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('brintle-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

// The page itself, with any query (?fast, ?seed=N, ?calm), is the cached
// page; every other file of the version comes from the cache, and anything
// else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  const isPage = url.href === PAGE || url.href === INDEX;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const cached = await cache.match(isPage ? PAGE : request);
    return cached || fetch(request);
  })());
});
