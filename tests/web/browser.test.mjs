// The web page in Debian's Chromium: its canvas must show what the native
// build's headless snapshots show at the same points of the same runs.
// PACKVIEW_PAGE_DIR: the built page; PACKVIEW_NATIVE: the native packview.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { buildZip, canvasPixels, launchChromium, servePage, settledPixels } from "./page_support.mjs";

const pageDir = process.env.PACKVIEW_PAGE_DIR;
const native = process.env.PACKVIEW_NATIVE;
const demo = new URL("../../examples/demo", import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), "packview-browser-"));

// An 8-bit RGB or RGBA PNG, as the native snapshots are written, as RGBA.
function readPng(path) {
  const file = readFileSync(path);
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const kind = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8-bit snapshot");
      type = body[9];
    } else if (kind === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const channels = type === 6 ? 4 : 3;
  assert.ok(type === 2 || type === 6, "RGB snapshot");
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c)
        ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      rows[y * stride + x] = (v + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rows.copy(rgba, i * 4, i * channels, i * channels + 3);
    rgba[i * 4 + 3] = 0xff;
  }
  return rgba;
}

// The native build's picture of frame `frame` of a run of `keys` on `pack`.
function nativeSnapshot(name, pack, keys, frame) {
  const script = join(work, `${name}.keys`);
  const png = join(work, `${name}.png`);
  writeFileSync(script, keys.join("\n") + "\n");
  try {
    execFileSync(native, ["--backend=headless", "--keys", script, "--snap",
                          `${frame}:${png}`, pack], { stdio: "pipe" });
  } catch (e) {
    if (e.status !== 3) throw e;  // the script ran out: the snapshot is there
  }
  return readPng(png);
}

function sameCanvas(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: canvas size`);
  assert.ok(actual.equals(expected), `${what}: the canvas differs from the native picture`);
}

// A zip written here: the pieces in one folder, one deflated, one stored,
// one imploded (a method the page does not unpack, nor the native build),
// beside a dot file and macOS metadata that the menu leaves out.
function zipPack(path) {
  const members = [
    ["SCENE/", null, 0],
    ["SCENE/HARBOUR.ANS", readFileSync(join(demo, "SKYLINE.ANS")), 8],
    ["SCENE/LOGO.ANS", readFileSync(join(demo, "PACKLOGO.ANS")), 0],
    ["SCENE/OLD.ANS", readFileSync(join(demo, "NFO.ANS")), 6],
    ["SCENE/.hidden.ans", Buffer.from("x"), 0],
    ["__MACOSX/SCENE/._LOGO.ANS", Buffer.from("fork"), 0],
  ];
  writeFileSync(path, buildZip(members));
}

let served, browser, page;
const problems = [];

before(async () => {
  assert.ok(pageDir && native, "PACKVIEW_PAGE_DIR and PACKVIEW_NATIVE are set");
  served = await servePage(pageDir);
  browser = await launchChromium();
  page = await browser.newPage();
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(served.url);
  await page.waitForFunction(() => window.packviewPage?.framesDrawn > 0);
});

after(async () => {
  await browser?.close();
  served?.server.close();
  rmSync(work, { recursive: true, force: true });
});

test("the menu, the viewer, scrolling and Esc match the native pictures", async () => {
  const menu = nativeSnapshot("menu", demo, ["wait 200"], 190);
  sameCanvas(await settledPixels(page), menu, "the menu after the slide-in");
  const drawn = await page.evaluate(() => window.packviewPage.framesDrawn);
  await new Promise((r) => setTimeout(r, 700));
  assert.equal(await page.evaluate(() => window.packviewPage.framesDrawn), drawn,
               "no frame is drawn while the picture stays the same");

  // The third entry is the tall harbour scene.
  const twoDown = ["wait 120", "tap down", "wait 20", "tap down", "wait 80"];
  await page.keyboard.press("ArrowDown");
  await settledPixels(page);
  await page.keyboard.press("ArrowDown");
  const moved = nativeSnapshot("moved", demo, twoDown, 215);
  sameCanvas(await settledPixels(page), moved, "the menu after Down");

  await page.keyboard.press("Enter");
  const viewer = nativeSnapshot("viewer", demo, [...twoDown, "tap enter", "wait 200"], 415);
  const opened = await settledPixels(page);
  sameCanvas(opened, viewer, "the viewer");

  // Held, Down keeps the picture moving; let go, it coasts to a stop.
  await page.keyboard.down("ArrowDown");
  const seen = new Set();
  for (let i = 0; i < 6; i++) {
    await new Promise((r) => setTimeout(r, 150));
    seen.add((await canvasPixels(page)).toString("base64"));
  }
  await page.keyboard.up("ArrowDown");
  assert.ok(seen.size >= 5, `the view moved while Down was held (${seen.size} pictures)`);
  const scrolled = await settledPixels(page);
  assert.ok(!scrolled.equals(opened), "the view stopped further down");

  await page.keyboard.press("Escape");
  sameCanvas(await settledPixels(page), moved, "the menu again after Esc");
  assert.equal(await page.evaluate(() => window.packviewPage.ended), null);
});

test("a zipped pack given through the file input lists its pieces", async () => {
  const zip = join(work, "scene.zip");
  zipPack(zip);
  const listed = nativeSnapshot("zip", zip, ["wait 200"], 190);
  const input = await page.$("#pick");
  await input.uploadFile(zip);
  await page.waitForFunction(() => window.packviewPage.runs === 2);
  sameCanvas(await settledPixels(page), listed, "the zipped pack's menu");
  assert.equal(await page.evaluate(() => window.packviewPage.error), null);

  // The imploded member, third in the menu, opens as natively: not at all.
  const third = ["wait 120", "tap down", "wait 20", "tap down", "wait 20",
                 "tap enter", "wait 200"];
  const unread = nativeSnapshot("unread", zip, third, 375);
  for (const key of ["ArrowDown", "ArrowDown", "Enter"]) {
    await page.keyboard.press(key);
    await settledPixels(page);
  }
  sameCanvas(await settledPixels(page), unread, "after Enter on the imploded member");
});

test("Save as PNG saves the canvas as it is", async () => {
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: work });
  const shown = await canvasPixels(page);
  await page.click("#save");
  const saved = join(work, "scene.png");
  for (let i = 0; i < 100 && !existsSync(saved); i++) await new Promise((r) => setTimeout(r, 100));
  sameCanvas(readPng(saved), shown, "the saved picture");
});

test("Esc in the menu ends the program; Enter starts it again", async () => {
  await page.keyboard.press("Escape");  // from the unread member to the menu
  await settledPixels(page);
  assert.equal(await page.evaluate(() => window.packviewPage.ended), null);
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.packviewPage.ended !== null);
  assert.deepEqual(await page.evaluate(() => window.packviewPage.ended), { status: 0, message: "" });
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.packviewPage.runs === 3 && window.packviewPage.ended === null);
});

test("files dropped on the page are shown as a folder of them", async () => {
  const folder = join(work, "dropped");
  mkdirSync(folder);
  const logo = readFileSync(join(demo, "PACKLOGO.ANS"));
  writeFileSync(join(folder, "PACKLOGO.ANS"), logo);
  const listed = nativeSnapshot("dropped", folder, ["wait 200"], 190);
  await page.evaluate((bytes) => {
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(bytes)], "PACKLOGO.ANS"));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: files, cancelable: true }));
  }, [...logo]);
  await page.waitForFunction(() => window.packviewPage.runs === 4);
  sameCanvas(await settledPixels(page), listed, "the dropped file's menu");
});

test("the page's console shows no error", () => {
  assert.deepEqual(problems, []);
});
