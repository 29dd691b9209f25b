// The page offline: its files are kept as they were last fetched, and served
// from there when the network or the server is not there. Each fetch of the
// page's own files goes to the network first, so that a new build shows as
// soon as it is there; linked packs (packview.html?pack=URL) are never kept.
const CACHE = "packview-page";
const PAGE_FILES = ["packview.html", "packview_page.js", "key_map.js", "zip_pack.js",
                    "packview.js", "packview.wasm", "packview.webmanifest",
                    "packview_icon.svg"];
const pageUrls = new Set(PAGE_FILES.map((name) => new URL(name, self.location).href));

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(PAGE_FILES))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  url.search = "";
  url.hash = "";
  if (event.request.method !== "GET" || !pageUrls.has(url.href)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(event.request);
      if (response.ok) await cache.put(url.href, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(url.href);
      if (kept) return kept;
      throw error;
    }
  })());
});
