// Keeps the page working offline once it has been loaded: every file of the
// page is cached when the worker is installed (mostly answered by the
// browser's own cache, the server's answers carrying ETags), and each later
// request goes to the server first and to the cache when it cannot be reached.
'use strict';
const CACHE = 'market-page';
const FILES = ['./', 'index.html', 'market.css', 'keys.js', 'printout.js', 'market.js',
               'system.js', 'system.wasm', 'system.data'];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
        fetch(request)
            .then((response) => {
                if (response.ok) {
                    const copy = response.clone();
                    caches.open(CACHE).then((cache) => cache.put(request, copy));
                }
                return response;
            })
            .catch(() => caches.match(request, { ignoreSearch: true }).then((hit) => hit || Response.error())),
    );
});
