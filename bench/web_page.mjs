// node bench/web_page.mjs [PAGE_DIR]: the web page's figures in headless
// Chromium (bench/README.md): its transfer size gzipped, the time from
// navigation to the first frame drawn, and the CPU that the page's main
// thread takes (Chromium's TaskDuration) while idle in modern mode's menu
// and while the viewer scrolls. Needs the wasm build and npm ci in tests/web.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { launchChromium, servePage, settledPixels } from "../tests/web/page_support.mjs";

const dir = process.argv[2] ?? new URL("../build/wasm/page", import.meta.url).pathname;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One result as the other benchmarks print theirs (bench/bench_common.h).
let allMet = true;
function figure(name, value, unit, aim = "", met = true) {
  let line = `figure  ${(name + ":").padEnd(44)} ${value.toFixed(2).padStart(10)} ${unit.padEnd(6)}`;
  if (aim) line += `  aim ${aim}: ${met ? "met" : "NOT MET"}`;
  allMet &&= met;
  console.log(line);
}

let transfer = 0;
for (const name of readdirSync(dir)) {
  transfer += gzipSync(readFileSync(join(dir, name)), { level: 9 }).length;
}
figure("page transfer size, gzip -9", transfer / 1024, "KiB", "< 1 MB", transfer < 2 ** 20);

const served = await servePage(dir);
const browser = await launchChromium();

// Loads from the server, as at a first visit: no cache, no service worker.
const firstFrames = [];
for (let i = 0; i < 7; i++) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.setBypassServiceWorker(true);
  await page.goto(served.url);
  await page.waitForFunction(() => window.packviewPage?.firstFrameAt !== null);
  firstFrames.push(await page.evaluate(() => window.packviewPage.firstFrameAt));
  await page.close();
}
firstFrames.sort((a, b) => a - b);
console.log(`first frames after ${firstFrames.map((t) => t.toFixed(0)).join(", ")} ms`);
figure("load to first frame, median of 7", firstFrames[3], "ms", "< 300 ms", firstFrames[3] < 300);

// Loads once the service worker has kept the page (a later visit): it asks
// the server first and keeps what comes.
const kept = await browser.newPage();
await kept.setCacheEnabled(false);
await kept.goto(served.url);
await kept.waitForFunction(() => window.packviewPage?.offlineReady === true);
const keptFrames = [];
for (let i = 0; i < 7; i++) {
  await kept.reload();
  await kept.waitForFunction(() => window.packviewPage?.firstFrameAt != null);
  keptFrames.push(await kept.evaluate(() => window.packviewPage.firstFrameAt));
}
await kept.close();
keptFrames.sort((a, b) => a - b);
figure("later load through the service worker, median", keptFrames[3], "ms");

const page = await browser.newPage();
await page.goto(served.url);
await settledPixels(page);
const busy = async (seconds, during = async () => sleep(seconds * 1000)) => {
  const before = await page.metrics();
  const started = Date.now();
  await during();
  const after = await page.metrics();
  const wall = (Date.now() - started) / 1000;
  return (100 * (after.TaskDuration - before.TaskDuration)) / wall;
};
const idle = await busy(5);
figure("CPU idle in the menu, 5 s", idle, "%", "< 0.5 %", idle < 0.5);

// The tall harbour scene, fourth in modern mode's menu (the page's own),
// scrolled down and up for five seconds.
for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "Enter"]) {
  await page.keyboard.press(key);
  await sleep(300);
}
await settledPixels(page);
const scrolling = await busy(5, async () => {
  for (const key of ["ArrowDown", "ArrowUp", "ArrowDown", "ArrowUp"]) {
    await page.keyboard.down(key);
    await sleep(1250);
    await page.keyboard.up(key);
  }
});
figure("CPU while the viewer scrolls, 5 s", scrolling, "%");

await browser.close();
served.server.close();
process.exitCode = allMet ? 0 : 1;
