// The page around packview's WebAssembly module: one module instance a run,
// the canvas it draws on, the keyboard, the retrace clock and the packs the
// user gives it. The module's side is platform/web/web_backend.cpp and
// host/web_main.cpp.
import createPackview from "./packview.js";
import { HostKeyboard, TOGGLE_FULLSCREEN } from "./key_map.js";
import { DamagedZip, isZipName, readGiven, readZipTree } from "./zip_pack.js";

const RETRACES_A_SECOND = 70;
const WIDTH = 640;
const HEIGHT = 400;

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", { alpha: false });
const statusLine = document.getElementById("status");
const picker = document.getElementById("pick");
const decoderChoice = document.getElementById("decoder");
const saveButton = document.getElementById("save");
const modeChoice = document.getElementById("mode");
const folderPicker = document.getElementById("pick-folder");
const progress = document.getElementById("progress");
const noteLine = document.getElementById("note");

// What the page knows of the runs, for the user and for the browser test.
const pageState = {
  runs: 0,
  framesDrawn: 0,
  firstFrameAt: null,  // ms from navigation start to the first drawn frame
  ended: null,         // {status, message} once the current run has ended
  error: null,
  notListed: [],       // the given files that the menu does not list
  startMember: null,   // the member the page was linked to, once looked for
};
window.packviewPage = pageState;

let compiled = null;  // the module's code, compiled once for every run
let current = null;   // the run whose program is on the canvas
// What is shown: null members for the demo pack built into the module;
// `member`, the piece to open at once.
let pack = { title: "demo", members: null, member: "" };
const encoder = new TextEncoder();

// One run of the program: the object the module reaches as
// Module.packviewPage.
class Run {
  constructor(shown, modern, decoder) {
    this.members = shown.members;
    this.title = shown.title;
    this.startMember = shown.member;
    this.linkedPiece = shown.linkedPiece ?? false;  // one piece, fetched
    this.modern = modern;
    this.decoder = decoder;
    this.wheel = 0;
    this.wake = null;  // ends a sleep early, when a key comes
    this.keys = [];
    this.keyboard = new HostKeyboard();
    this.start = performance.now();
    this.image = new ImageData(WIDTH, HEIGHT);
    this.pending = null;  // {number, resolve} while the program sleeps
    this.live = true;
  }

  retracesDue() {
    return Math.floor(((performance.now() - this.start) * RETRACES_A_SECOND) / 1000);
  }

  // Resolves once retrace `number` is due, at an animation frame.
  retrace(number) {
    return new Promise((resolve) => {
      this.pending = { number, resolve };
      const tick = () => {
        if (!this.live) return;
        if (this.retracesDue() >= number) {
          this.pending = null;
          resolve();
        } else {
          requestAnimationFrame(tick);
        }
      };
      requestAnimationFrame(tick);
    });
  }

  // Resolves once retrace `number` is due, or sooner when a key comes: a
  // timer, not animation frames, so that the page sleeps while nothing on
  // the screen can change.
  sleepUntilRetrace(number) {
    return new Promise((resolve) => {
      const due = this.start + (number * 1000) / RETRACES_A_SECOND;
      // A stopped run sleeps on, as a stopped run's retrace never comes.
      const done = () => {
        clearTimeout(timer);
        this.wake = null;
        if (this.live) resolve();
      };
      const timer = setTimeout(done, Math.max(0, due - performance.now()));
      this.wake = done;
    });
  }

  // The page's texts as UTF-8 bytes: a member's reason, the member to open
  // at once (-1), the title (-2).
  text(index) {
    if (index === -1) return encoder.encode(this.startMember ?? "");
    if (index === -2) return encoder.encode(this.title);
    return encoder.encode(this.members[index].why ?? "");
  }

  // The member to open at once is in the pack: Enter opens it once the menu
  // is up on it.
  startMemberFound(found) {
    if (!this.startMember) return;
    pageState.startMember = { name: this.startMember, found };
    if (found) {
      this.keys.push(0x1c, 0x9c);
    } else {
      note(`${this.title} has no piece named ${this.startMember} at its top` +
           (this.modern ? "" : " (classic mode opens none at once)"));
    }
  }

  // The files the menu does not list, one a line; said once, by name.
  notListed(lines) {
    const names = lines.split("\n").filter((line) => line !== "");
    pageState.notListed = names;
    if (names.length === 0) return;
    if (this.linkedPiece && names.includes(this.title)) {
      fail(`${this.title} is neither a zip pack nor a piece packview reads`);
      return;
    }
    const shown = names.length > 12 ? [...names.slice(0, 12), `${names.length - 12} more`] : names;
    note(`Not listed: ${shown.join(", ")} — ` +
         (this.modern ? "not a kind of file packview reads."
                      : "classic mode lists only .ANS and .BIN files; modern mode lists more."));
  }

  takeWheel() {
    const notches = this.wheel;
    this.wheel = 0;
    return notches;
  }

  addKeys(bytes) {
    this.keys.push(...bytes);
    if (this.wake) this.wake();
  }

  takeKeyBytes(view) {
    const count = Math.min(view.length, this.keys.length);
    for (let i = 0; i < count; i++) view[i] = this.keys[i];
    this.keys.splice(0, count);
    return count;
  }

  present(rgba, width, height) {
    if (!this.live) return;
    if (width !== this.image.width || height !== this.image.height) {
      this.image = new ImageData(width, height);
      canvas.width = width;
      canvas.height = height;
      fitCanvas();
    }
    this.image.data.set(rgba);
    context.putImageData(this.image, 0, 0);
    pageState.framesDrawn++;
    if (pageState.firstFrameAt === null) {
      pageState.firstFrameAt = performance.now();
      setTimeout(keepPageOffline, 0);
    }
  }

  finished(status, message) {
    if (!this.live) return;
    pageState.ended = { status, message };
    say(`${message ? message + ". " : ""}packview has ended` +
        (status ? ` (status ${status})` : "") +
        ". Press Enter to start it again.");
  }

  stop() {
    this.live = false;
    if (this.wake) this.wake();
  }
}

function say(text) {
  statusLine.textContent = text;
}

// A second line, for what the user gave that is not shown, or an error.
function note(text) {
  noteLine.textContent = text;
}

// The screen full, as F11 and Alt+Enter make a window full.
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    canvas.requestFullscreen?.().catch((e) => note(`no full screen here: ${e.message}`));
  }
}

// The biggest whole-number scale that fits the window.
function fitCanvas() {
  const room = document.documentElement.clientHeight -
               document.getElementById("controls").offsetHeight - 24;
  const scale = Math.max(1, Math.floor(Math.min(
    (document.documentElement.clientWidth - 16) / canvas.width, room / canvas.height)));
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
}

async function startRun() {
  if (current) current.stop();
  pageState.ended = null;
  pageState.runs++;
  const run = new Run(pack, modeChoice.value === "modern", decoderChoice.value);
  current = run;
  note("");
  say(`${pack.title}: ` + (run.modern
    ? "arrows and page keys move, Enter opens, Backspace goes back, s starts a slideshow, " +
      "F11 fills the screen, Esc quits."
    : "arrows and page keys move, Enter opens, F6 changes the colours, Esc goes back."));
  if (!compiled) {
    compiled = await WebAssembly.compileStreaming(fetch(new URL("packview.wasm", import.meta.url)));
  }
  await createPackview({
    packviewPage: run,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
      return {};
    },
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
  });
}

// Shows what the user gave: [{path, file}] (no file: a folder) and the
// name to call it by. One zip is shown as the pack; one folder as itself;
// anything else as a folder of what was given.
async function openGiven(given, title) {
  if (given.length === 0) return;
  try {
    let members;
    const first = given[0];
    if (given.length === 1 && first.file && isZipName(first.path)) {
      members = await readZipTree(new Uint8Array(await first.file.arrayBuffer()), { nested: true });
    } else {
      const top = first.path.split("/")[0];
      const oneFolder = given.every((item) => item.path.startsWith(`${top}/`) ||
                                              (item.path === top && !item.file));
      if (oneFolder) {
        given = given.filter((item) => item.path !== top)
                     .map((item) => ({ ...item, path: item.path.slice(top.length + 1) }));
        title = top;
      }
      members = await readGiven(given);
    }
    pack = { title, members, member: "" };
  } catch (e) {
    const why = e instanceof DamagedZip ? `damaged zip (${e.message})` : e.message;
    fail(`${given[0].path}: ${why}`);
    return;
  }
  pageState.error = null;
  await startRun();
}

function fail(error) {
  pageState.error = error;
  say(`packview: ${error}`);
  keepPageOffline();
}

function openFiles(files) {
  const list = Array.from(files);
  const title = list.length === 1 ? list[0].name : `${list.length} files`;
  // The directory picker names each file by its path in the folder picked.
  return openGiven(list.map((file) => ({ path: file.webkitRelativePath || file.name, file })), title);
}

// The files and folders of a dropped folder, walked down.
async function walkEntry(entry, into) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    into.push({ path: entry.fullPath.replace(/^\//, ""), file });
    return;
  }
  into.push({ path: entry.fullPath.replace(/^\//, "") });
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const inner of batch) await walkEntry(inner, into);
  }
}

async function openDropped(transfer) {
  // The entries must be taken while the drop is handled.
  const entries = Array.from(transfer.items ?? [], (item) => item.webkitGetAsEntry?.())
    .filter((entry) => entry);
  if (entries.length === 0 || entries.every((entry) => entry.isFile)) {
    return openFiles(transfer.files);
  }
  const given = [];
  try {
    for (const entry of entries) await walkEntry(entry, given);
  } catch (e) {
    fail(`the dropped folder could not be read (${e.message})`);
    return;
  }
  const title = entries.length === 1 ? entries[0].name : `${entries.length} items`;
  return openGiven(given, title);
}

// packview.html?pack=URL#MEMBER: the pack (or one piece) fetched, with a
// progress bar, and the member opened at once.
async function openLinked(address, member) {
  let url;
  try {
    url = new URL(address, location.href);
  } catch {
    fail(`${address} is not an address`);
    return;
  }
  const name = decodeURIComponent(url.pathname.split("/").pop() || url.hostname);
  say(`Fetching ${name}...`);
  progress.hidden = false;
  progress.removeAttribute("value");
  let data;
  try {
    data = await fetchWithProgress(url);
  } catch (e) {
    progress.hidden = true;
    fail(`${url.href} could not be fetched: ${e.message}`);
    return;
  } finally {
    pageState.progressShown = progress.max > 0 && progress.hasAttribute("value");
  }
  progress.hidden = true;
  const zip = isZipName(name) || (data[0] === 0x50 && data[1] === 0x4b);
  try {
    const members = zip
      ? await readZipTree(data, { nested: true })
      : [{ name: encoder.encode(name), kind: 0, size: data.length, bytes: data, why: "", utf8: true }];
    pack = { title: name, members, member, linkedPiece: !zip };
  } catch (e) {
    fail(`${name} is not a zip pack (${e instanceof DamagedZip ? e.message : e})`);
    return;
  }
  pageState.error = null;
  await startRun();
}

async function fetchWithProgress(url) {
  let response;
  try {
    response = await fetch(url);
  } catch {
    throw new Error("network error (the server is unreachable, or does not let this page read it)");
  }
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
  const length = Number(response.headers.get("content-length")) || 0;
  if (length > 0) progress.max = length;
  const reader = response.body.getReader();
  const parts = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    received += value.length;
    if (length > 0) progress.value = Math.min(received, length);
  }
  const data = new Uint8Array(received);
  let at = 0;
  for (const part of parts) {
    data.set(part, at);
    at += part.length;
  }
  return data;
}

function keyEvent(event, down) {
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
    return;
  }
  if (!current) return;
  if (down && pageState.ended && event.code === "Enter") {
    event.preventDefault();
    startRun();
    return;
  }
  const bytes = current.keyboard.key(event.code, down, event.altKey);
  if (bytes === null) return;
  event.preventDefault();
  if (bytes === TOGGLE_FULLSCREEN) {
    toggleFullscreen();
    return;
  }
  current.addKeys(bytes);
}

document.addEventListener("keydown", (event) => keyEvent(event, true));
document.addEventListener("keyup", (event) => keyEvent(event, false));
window.addEventListener("blur", () => {
  if (current) current.addKeys(current.keyboard.releaseAll());
});
window.addEventListener("resize", fitCanvas);

picker.addEventListener("change", () => {
  openFiles(picker.files);
  picker.value = "";
  picker.blur();
});
folderPicker.addEventListener("change", () => {
  const files = Array.from(folderPicker.files);
  const top = files[0]?.webkitRelativePath.split("/")[0] ?? "";
  openGiven(files.map((file) => ({ path: file.webkitRelativePath || file.name, file })), top);
  folderPicker.value = "";
  folderPicker.blur();
});
modeChoice.addEventListener("change", () => {
  modeChoice.blur();
  // Each mode reads art its own way unless the user chooses.
  decoderChoice.value = modeChoice.value === "modern" ? "standard" : "classic";
  startRun();
});
// The wheel, over the picture, as the window gives it to modern mode.
canvas.addEventListener("wheel", (event) => {
  if (!current || !current.modern || event.deltaY === 0) return;
  event.preventDefault();
  current.wheel += event.deltaY > 0 ? 1 : -1;
  if (current.wake) current.wake();
}, { passive: false });
decoderChoice.addEventListener("change", () => {
  decoderChoice.blur();
  startRun();
});
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dropping");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dropping");
  openDropped(event.dataTransfer);
});
saveButton.addEventListener("click", () => {
  saveButton.blur();
  canvas.toBlob((blob) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `${pack.title.replace(/\.zip$/i, "")}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }, "image/png");
});

fitCanvas();
const linked = new URLSearchParams(location.search).get("pack");
if (linked) {
  openLinked(linked, decodeURIComponent(location.hash.slice(1)));
} else {
  startRun();
}
// A link to another member of the pack shown opens that one.
window.addEventListener("hashchange", () => {
  if (!linked || pack.members === null) return;
  pack = { ...pack, member: decodeURIComponent(location.hash.slice(1)) };
  startRun();
});

// The service worker that keeps the page for offline use, registered once
// the first frame is drawn, so that its own fetches of the page's files do
// not hold the first load up.
let keepingOffline = false;
function keepPageOffline() {
  if (keepingOffline || !("serviceWorker" in navigator) || location.protocol === "file:") return;
  keepingOffline = true;
  navigator.serviceWorker.register(new URL("service_worker.js", import.meta.url))
    .then(() => navigator.serviceWorker.ready)
    .then(() => { pageState.offlineReady = true; })
    .catch((e) => console.warn(`packview works online only: ${e.message}`));
}
