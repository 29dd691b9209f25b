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

// The native build's picture of frame `frame` of a run of `keys` on `pack`,
// in modern mode (the page's own) unless `classic`; no settings file.
function nativeSnapshot(name, pack, keys, frame, classic = false) {
  const script = join(work, `${name}.keys`);
  const png = join(work, `${name}.png`);
  writeFileSync(script, keys.join("\n") + "\n");
  try {
    execFileSync(native, [...(classic ? [] : ["--modern"]), "--backend=headless", "--keys", script,
                          "--snap", `${frame}:${png}`, pack],
                 { stdio: "pipe", env: { ...process.env, HOME: work, XDG_CONFIG_HOME: work } });
  } catch (e) {
    // The script ran out: the snapshot is there.
    if (e.status !== 3) throw new Error(`native ${name}: ${e.stderr}`);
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
  // Counts the animation frames the page asks for.
  await page.evaluateOnNewDocument(() => {
    const ask = window.requestAnimationFrame.bind(window);
    window.animationFramesAsked = 0;
    window.requestAnimationFrame = (callback) => {
      window.animationFramesAsked++;
      return ask(callback);
    };
  });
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
  const asked = await page.evaluate(() => window.animationFramesAsked);
  await new Promise((r) => setTimeout(r, 700));
  assert.equal(await page.evaluate(() => window.packviewPage.framesDrawn), drawn,
               "no frame is drawn while the picture stays the same");
  assert.equal(await page.evaluate(() => window.animationFramesAsked), asked,
               "the page sleeps: no animation frame is asked for while the menu waits");

  // The fourth entry in modern mode's menu is the tall harbour scene.
  const twoDown = ["wait 120", "tap down", "wait 20", "tap down", "wait 20", "tap down", "wait 80"];
  for (const key of ["ArrowDown", "ArrowDown"]) {
    await page.keyboard.press(key);
    await settledPixels(page);
  }
  await page.keyboard.press("ArrowDown");
  const moved = nativeSnapshot("moved", demo, twoDown, 235);
  sameCanvas(await settledPixels(page), moved, "the menu after Down");

  await page.keyboard.press("Enter");
  const viewer = nativeSnapshot("viewer", demo, [...twoDown, "tap enter", "wait 200"], 435);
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
  const unread = nativeSnapshot("unread", zip, third, 355);
  assert.ok(!unread.equals(listed), "the native build says why the member does not open");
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
  assert.equal(await page.evaluate(() => window.packviewPage.ended), null);
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.packviewPage.ended !== null);
  assert.deepEqual(await page.evaluate(() => window.packviewPage.ended), { status: 0, message: "" });
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.packviewPage.runs === 3 && window.packviewPage.ended === null);
});

test("files dropped on the page are shown as a folder of them", async () => {
  // The page calls what it shows by the file's name, as the folder is called here.
  const folder = join(work, "PACKLOGO.ANS");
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

// Drops `files` ([[name, bytes]]) on the page as the browser hands over
// dropped files, and waits for run `run`.
async function dropFiles(files, run) {
  await page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const [name, bytes] of given) transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, cancelable: true }));
  }, files.map(([name, bytes]) => [name, [...bytes]]));
  await page.waitForFunction((n) => window.packviewPage.runs === n, {}, run);
}

// Presses `keys` one at a time, each when the canvas has settled.
async function pressSettled(keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await settledPixels(page);
  }
  return settledPixels(page);
}

const piece = (name) => readFileSync(join(demo, name));

test("every given file of a kind packview reads is listed; the rest are named once", async () => {
  // Four kinds by name: the menu lists them by name and reads each when
  // it is opened.
  const files = [["LOGO.ANS", piece("PACKLOGO.ANS")], ["CELLS.BIN", piece("SCREEN.BIN")],
                 ["WIDE.XB", Buffer.from("XBIN\x1a\x50\x00\x01\x00\x10\x00")],
                 ["OLD.ADF", Buffer.alloc(4289, 1)], ["notes.doc", Buffer.from("words")]];
  const folder = join(work, "5 files");
  mkdirSync(folder);
  for (const [name, bytes] of files) writeFileSync(join(folder, name), bytes);
  const listed = nativeSnapshot("five", folder, ["wait 200"], 190);
  await dropFiles(files, 5);
  sameCanvas(await settledPixels(page), listed, "the menu of the four pieces");
  assert.deepEqual(await page.evaluate(() => window.packviewPage.notListed), ["notes.doc"]);
  const note = await page.$eval("#note", (line) => line.textContent);
  assert.equal(note.split("notes.doc").length, 2, `named once: ${note}`);
});

test("a zip with its pieces in a folder lists the folder, which opens; a UTF-8 name shows as itself", async () => {
  const zip = join(work, "folder.zip");
  writeFileSync(zip, buildZip([
    ["FILE_ID.DIZ", Buffer.from("a pack\r\n"), 0],
    ["ART/", null, 0],
    ["ART/HARBOUR.ANS", piece("SKYLINE.ANS"), 8],
    ["ART/CAFÉ ÜBER.ANS", piece("PACKLOGO.ANS"), 8, { flags: 0x800 }],
  ]));
  const top = nativeSnapshot("folder-top", zip, ["wait 200"], 190);
  const inside = nativeSnapshot("folder-in", zip, ["wait 120", "tap enter", "wait 100"], 215);
  const input = await page.$("#pick");
  await input.uploadFile(zip);
  await page.waitForFunction(() => window.packviewPage.runs === 6);
  sameCanvas(await settledPixels(page), top, "the pack's top: the folder and the notes");
  sameCanvas(await pressSettled(["Enter"]), inside, "inside the folder, the UTF-8 name as itself");
  sameCanvas(await pressSettled(["Backspace"]), top, "back at the top");
});

test("a dropped folder browses down into its sub-folder and its pack and back; the folder picker gives the same", async () => {
  const folder = join(work, "collection");
  mkdirSync(join(folder, "1996"), { recursive: true });
  writeFileSync(join(folder, "1996", "SKYLINE.ANS"), piece("SKYLINE.ANS"));
  writeFileSync(join(folder, "LOGO.ANS"), piece("PACKLOGO.ANS"));
  writeFileSync(join(folder, "scene.zip"), buildZip([["NFO.ANS", piece("NFO.ANS"), 8]]));
  writeFileSync(join(folder, ".hidden.ans"), "x");
  // The menu lists the folder, the piece and the pack in its own order.
  const at = (name, keys, frame) => nativeSnapshot(name, folder, ["wait 120", ...keys, "wait 100"], frame);
  const top = at("tree-top", [], 210);
  const sub = at("tree-sub", ["tap enter"], 215);
  const backFromSub = at("tree-back", ["tap enter", "wait 60", "tap backspace"], 275);
  const pack = at("tree-pack", ["tap end", "wait 20", "tap enter"], 235);
  const backFromPack = at("tree-pack-back", ["tap end", "wait 20", "tap enter", "wait 60", "tap backspace"], 295);
  // Dropped as a person drops it, through the browser's own drag and drop.
  const session = await page.createCDPSession();
  const data = { items: [], files: [folder], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await session.send("Input.dispatchDragEvent", { type, x: 300, y: 300, data });
  }
  await page.waitForFunction(() => window.packviewPage.runs === 7);
  sameCanvas(await settledPixels(page), top, "the dropped folder");
  sameCanvas(await pressSettled(["Enter"]), sub, "its sub-folder");
  sameCanvas(await pressSettled(["Backspace"]), backFromSub, "back from the sub-folder");
  sameCanvas(await pressSettled(["End", "Enter"]), pack, "its pack");
  sameCanvas(await pressSettled(["Backspace"]), backFromPack, "back from the pack");

  // The folder picker gives the same.
  const input = await page.$("#pick-folder");
  await input.uploadFile(folder);
  await page.waitForFunction(() => window.packviewPage.runs === 8);
  sameCanvas(await settledPixels(page), top, "the folder picked");
});

test("classic mode, the page's other choice, is the classic program with its decoding", async () => {
  const folder = join(work, "collection");
  await page.select("#mode", "classic");
  await page.waitForFunction(() => window.packviewPage.runs === 9);
  sameCanvas(await settledPixels(page), nativeSnapshot("classic", folder, ["wait 200"], 190, true),
             "the classic menu of the folder");
  assert.equal(await page.$eval("#decoder", (choice) => choice.value), "classic");
  assert.deepEqual(await page.evaluate(() => window.packviewPage.notListed), ["scene.zip"]);
});

test("the page's console shows no error", () => {
  assert.deepEqual(problems, []);
});

// The linked packs, each a page of its own, on the test's own server.
test("?pack= opens a pack from the server with a progress bar, #member a piece of it; bad links say why", async () => {
  const zip = buildZip([["HARBOUR.ANS", piece("SKYLINE.ANS"), 8], ["LOGO.ANS", piece("PACKLOGO.ANS"), 8]]);
  const zipPath = join(work, "linked.zip");
  writeFileSync(zipPath, zip);
  const extra = new Map([["/packs/linked.zip", zip], ["/packs/notes.zip", Buffer.from("<html>not a zip</html>")],
                         ["/packs/PACKLOGO.ANS", piece("PACKLOGO.ANS")],
                         ["/packs/page.html", Buffer.from("<html>a page</html>")]]);
  const server = await servePage(pageDir, extra);
  const linked = await browser.newPage();
  const base = server.url;
  try {
    await linked.goto(`${base}?pack=/packs/linked.zip`);
    await linked.waitForFunction(() => window.packviewPage?.framesDrawn > 0);
    sameCanvas(await settledPixels(linked), nativeSnapshot("linked", zipPath, ["wait 200"], 190),
               "the linked pack's menu");
    assert.equal(await linked.evaluate(() => window.packviewPage.progressShown), true, "progress shown");
    assert.equal(await linked.$eval("#progress", (bar) => bar.hidden), true, "and gone once there");

    // Linked from elsewhere, and from the page itself.
    const logo = nativeSnapshot("linked-logo", zipPath, ["wait 120", "tap down", "wait 20", "tap enter", "wait 200"], 335);
    await linked.goto(`${base}?pack=/packs/linked.zip#LOGO.ANS`);
    await linked.waitForFunction(() => window.packviewPage?.startMember !== null);
    sameCanvas(await settledPixels(linked), logo, "the member opened at once");
    await linked.evaluate(() => { location.hash = "HARBOUR.ANS"; });
    await linked.waitForFunction(() => window.packviewPage.startMember?.name === "HARBOUR.ANS");
    const harbour = nativeSnapshot("linked-harbour", zipPath, ["wait 120", "tap enter", "wait 200"], 315);
    sameCanvas(await settledPixels(linked), harbour, "the member the hash names now");

    // One piece, linked, is shown as a folder of it (test 5's folder).
    await linked.goto(`${base}?pack=/packs/PACKLOGO.ANS`);
    await linked.waitForFunction(() => window.packviewPage?.framesDrawn > 0);
    sameCanvas(await settledPixels(linked),
               nativeSnapshot("linked-piece", join(work, "PACKLOGO.ANS"), ["wait 200"], 190),
               "the linked piece's menu");
    assert.equal(await linked.evaluate(() => window.packviewPage.error), null);

    const cases = [
      ["/packs/page.html", /page\.html is neither a zip pack nor a piece packview reads/],
      ["/packs/missing.zip", /missing\.zip could not be fetched: 404/],
      ["/packs/notes.zip", /notes\.zip is not a zip pack/],
      ["http://127.0.0.1:1/pack.zip", /could not be fetched: network error/],
    ];
    for (const [address, message] of cases) {
      await linked.goto(`${base}?pack=${encodeURIComponent(address)}`);
      await linked.waitForFunction(() => window.packviewPage?.error !== null);
      assert.match(await linked.$eval("#status", (line) => line.textContent), message, address);
    }
  } finally {
    await linked.close();
    server.server.closeAllConnections();
    server.server.close();
  }
});

test("the page can be installed, and once opened works with the server gone (its service worker)", async () => {
  const server = await servePage(pageDir);
  const offline = await browser.newPage();
  try {
    await offline.goto(server.url);
    await offline.waitForFunction(() => window.packviewPage?.offlineReady === true);
    const session = await offline.createCDPSession();
    assert.deepEqual(await session.send("Page.getInstallabilityErrors"), { installabilityErrors: [] });
    assert.deepEqual((await session.send("Page.getAppManifest")).errors, [], "the manifest reads");
    // Every file of the page kept, then the server stopped.
    await offline.reload();
    await offline.waitForFunction(() => window.packviewPage?.framesDrawn > 0);
    server.server.closeAllConnections();
    await new Promise((resolve) => server.server.close(resolve));
    await offline.reload();
    await offline.waitForFunction(() => window.packviewPage?.framesDrawn > 0);
    sameCanvas(await settledPixels(offline), nativeSnapshot("offline", demo, ["wait 200"], 190),
               "the menu, served by the service worker");
  } finally {
    await offline.close();
  }
});
