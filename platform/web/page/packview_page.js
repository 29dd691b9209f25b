// The page around packview's WebAssembly module: one module instance a run,
// the canvas it draws on, the keyboard, the retrace clock and the packs the
// user gives it. The module's side is platform/web/web_backend.cpp and
// host/web_main.cpp.
import createPackview from "./packview.js";
import { HostKeyboard } from "./key_map.js";
import { DamagedZip, isZipName, readPickedFiles, readZipPack } from "./zip_pack.js";

const RETRACES_A_SECOND = 70;
const WIDTH = 640;
const HEIGHT = 400;

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", { alpha: false });
const statusLine = document.getElementById("status");
const picker = document.getElementById("pick");
const decoderChoice = document.getElementById("decoder");
const saveButton = document.getElementById("save");

// What the page knows of the runs, for the user and for the browser test.
const pageState = {
  runs: 0,
  framesDrawn: 0,
  firstFrameAt: null,  // ms from navigation start to the first drawn frame
  ended: null,         // {status, message} once the current run has ended
  error: null,
};
window.packviewPage = pageState;

let compiled = null;  // the module's code, compiled once for every run
let current = null;   // the run whose program is on the canvas
let pack = { title: "demo", members: null };  // null members: the demo pack

// One run of the program: the object the module reaches as
// Module.packviewPage.
class Run {
  constructor(members, decoder) {
    this.members = members;
    this.decoder = decoder;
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
    if (pageState.firstFrameAt === null) pageState.firstFrameAt = performance.now();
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
  }
}

function say(text) {
  statusLine.textContent = text;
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
  const run = new Run(pack.members, decoderChoice.value);
  current = run;
  say(`${pack.title}: arrows and page keys move, Enter opens, F6 changes ` +
      "the colours, Esc goes back.");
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

async function openFiles(files) {
  const list = Array.from(files);
  if (list.length === 0) return;
  try {
    if (list.length === 1 && isZipName(list[0].name)) {
      const data = new Uint8Array(await list[0].arrayBuffer());
      pack = { title: list[0].name, members: await readZipPack(data) };
    } else {
      pack = {
        title: list.length === 1 ? list[0].name : `${list.length} files`,
        members: await readPickedFiles(list),
      };
    }
  } catch (e) {
    const why = e instanceof DamagedZip ? `damaged zip (${e.message})` : e.message;
    pageState.error = `${list[0].name}: ${why}`;
    say(`packview: ${pageState.error}`);
    return;
  }
  pageState.error = null;
  await startRun();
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
  const bytes = current.keyboard.key(event.code, down);
  if (bytes === null) return;
  event.preventDefault();
  current.keys.push(...bytes);
}

document.addEventListener("keydown", (event) => keyEvent(event, true));
document.addEventListener("keyup", (event) => keyEvent(event, false));
window.addEventListener("blur", () => {
  if (current) current.keys.push(...current.keyboard.releaseAll());
});
window.addEventListener("resize", fitCanvas);

picker.addEventListener("change", () => {
  openFiles(picker.files);
  picker.value = "";
  picker.blur();
});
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
  openFiles(event.dataTransfer.files);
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
startRun();
