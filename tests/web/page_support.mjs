// What the browser test and the page benchmark share: a static server for
// the built page on 127.0.0.1, Debian's Chromium through puppeteer-core, and
// the canvas read back.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { crc32, deflateRawSync } from "node:zlib";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
};

// Serves `dir` on a free loopback port; resolves to {server, url}. `extra`
// maps more paths ("/packs/a.zip") to the bytes served there.
export function servePage(dir, extra = new Map()) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    if (extra.has(path)) {
      const body = extra.get(path);
      response.writeHead(200, { "content-type": "application/octet-stream",
                                "content-length": body.length });
      response.end(body);
      return;
    }
    try {
      const body = await readFile(join(dir, path));
      response.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () =>
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/packview.html` }));
  });
}

// A zip of `members`, each [name, bytes or null, method (0 stored, 8
// deflated, others written stored), and optionally {crc, flags}].
export function buildZip(members) {
  const locals = [], central = [];
  let offset = 0;
  for (const [name, data, method, odd = {}] of members) {
    const bytes = data ?? Buffer.alloc(0);
    const packed = method === 8 ? deflateRawSync(bytes) : bytes;
    const nameBytes = Buffer.from(name);
    // The fields that the local header (from byte 4) and the central entry
    // (from byte 6) share.
    const fields = (header, base) => {
      header.writeUInt16LE(20, base);
      header.writeUInt16LE(odd.flags ?? 0, base + 2);
      header.writeUInt16LE(method, base + 4);
      header.writeUInt32LE(odd.crc ?? crc32(bytes), base + 10);
      header.writeUInt32LE(packed.length, base + 14);
      header.writeUInt32LE(bytes.length, base + 18);
      header.writeUInt16LE(nameBytes.length, base + 22);
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    fields(local, 4);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    fields(entry, 6);
    entry.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    central.push(entry, nameBytes);
    offset += 30 + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

export const CHROMIUM = process.env.PACKVIEW_CHROMIUM ?? "/usr/bin/chromium";

export async function launchChromium() {
  // Loaded here, so that the page's script tests run without it.
  const { default: puppeteer } = await import("puppeteer-core");
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
           "--window-size=1400,1000"],
    defaultViewport: { width: 1400, height: 1000 },
  });
}

// The canvas as RGBA bytes, base64 over the protocol.
export async function canvasPixels(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(encoded, "base64");
}

// Waits until the canvas has not changed for `quiet` ms; its pixels.
export async function settledPixels(page, quiet = 400, limit = 15000) {
  const until = Date.now() + limit;
  let last = await canvasPixels(page);
  let since = Date.now();
  while (Date.now() < until) {
    await new Promise((r) => setTimeout(r, 100));
    const now = await canvasPixels(page);
    if (!now.equals(last)) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quiet) {
      return last;
    }
  }
  throw new Error("the canvas never settled");
}
