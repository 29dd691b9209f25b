// node bench/web_page.mjs [PAGE_DIR]: the web page's figures in headless
// Chromium (bench/README.md): its transfer size gzipped, the time from
// navigation to the first frame drawn, and the CPU that the page's main
// thread takes (Chromium's TaskDuration) while idle in the menu and while
// the viewer scrolls. Needs the wasm build and npm ci in tests/web.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { launchChromium, servePage, settledPixels } from "../tests/web/page_support.mjs";

const dir = process.argv[2] ?? new URL("../build/wasm/page", import.meta.url).pathname;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let transfer = 0;
for (const name of readdirSync(dir)) {
  transfer += gzipSync(readFileSync(join(dir, name)), { level: 9 }).length;
}
console.log(`transfer size, gzip -9: ${(transfer / 1024).toFixed(1)} KiB`);

const served = await servePage(dir);
const browser = await launchChromium();

const firstFrames = [];
for (let i = 0; i < 7; i++) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.goto(served.url);
  await page.waitForFunction(() => window.packviewPage?.firstFrameAt !== null);
  firstFrames.push(await page.evaluate(() => window.packviewPage.firstFrameAt));
  await page.close();
}
firstFrames.sort((a, b) => a - b);
console.log(`load to first frame: median ${firstFrames[3].toFixed(0)} ms ` +
            `(${firstFrames[0].toFixed(0)}-${firstFrames[6].toFixed(0)} ms, 7 loads)`);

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
console.log(`CPU idle in the menu: ${(await busy(5)).toFixed(1)} % of one core`);

// The tall harbour scene, scrolled down and up for five seconds.
await page.keyboard.press("ArrowDown");
await sleep(300);
await page.keyboard.press("ArrowDown");
await sleep(300);
await page.keyboard.press("Enter");
await settledPixels(page);
const scrolling = await busy(5, async () => {
  for (const key of ["ArrowDown", "ArrowUp", "ArrowDown", "ArrowUp"]) {
    await page.keyboard.down(key);
    await sleep(1250);
    await page.keyboard.up(key);
  }
});
const frames = await page.evaluate(() => window.packviewPage.framesDrawn);
console.log(`CPU while scrolling: ${scrolling.toFixed(1)} % of one core ` +
            `(${frames} frames drawn so far)`);

await browser.close();
served.server.close();
