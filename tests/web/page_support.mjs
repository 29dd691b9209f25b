// What the browser test and the page benchmark share: a static server for
// the built page on 127.0.0.1, Debian's Chromium through puppeteer-core, and
// the canvas read back.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import puppeteer from "puppeteer-core";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
};

// Serves `dir` on a free loopback port; resolves to {server, url}.
export function servePage(dir) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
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

export const CHROMIUM = process.env.PACKVIEW_CHROMIUM ?? "/usr/bin/chromium";

export function launchChromium() {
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
