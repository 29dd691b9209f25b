// Zipped packs in the browser, read the way the native build reads them
// (services/zip_source.cpp): the top-level members, or the members of the
// one folder that holds everything; dot files and the macOS metadata folder
// left out; stored and deflated members unpacked (DecompressionStream) and
// checked against their CRC; members of other methods, encrypted ones and
// those past the caps listed but unreadable. A damaged pack is refused.

const MEMBER_BYTES = 64 * 2 ** 20;
const TOTAL_BYTES = 256 * 2 ** 20;
const MAX_MEMBERS = 65536;
const MAC_METADATA = "__MACOSX";
const SLASH = 0x2f;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) {
    c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

export class DamagedZip extends Error {}

export function isZipName(name) {
  return name.length > 4 && name.toLowerCase().endsWith(".zip");
}

// The member's path with '/' between folders, without a leading "./" or '/'.
function cleanPath(raw) {
  const path = raw.map((b) => (b === 0x5c ? SLASH : b));
  let from = 0;
  for (;;) {
    if (path[from] === 0x2e && path[from + 1] === SLASH) from += 2;
    else if (path[from] === SLASH) from += 1;
    else break;
  }
  return path.slice(from);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
const key = (bytes) => bytes.join(",");

function readDirectory(data) {
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  let end = -1;
  for (let i = data.length - 22; i >= 0 && i >= data.length - 22 - 65535; i--) {
    if (view.getUint32(i, true) === 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) throw new DamagedZip("not a zip file");
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const headers = [];
  for (let n = 0; n < count; n++) {
    if (at + 46 > data.length || view.getUint32(at, true) !== 0x02014b50) {
      throw new DamagedZip("damaged central directory");
    }
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const raw = Array.from(data.subarray(at + 46, at + 46 + nameLength));
    const path = cleanPath(raw);
    const directory = path.length > 0 && path[path.length - 1] === SLASH;
    const external = view.getUint32(at + 38, true);
    const unixType = (external >>> 16) & 0o170000;
    headers.push({
      path,
      directory,
      regular: !directory && (unixType === 0 || unixType === 0o100000),
      encrypted: (view.getUint16(at + 8, true) & 1) !== 0,
      utf8: (view.getUint16(at + 8, true) & 0x800) !== 0 || raw.every((b) => b < 0x80),
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
      packed: view.getUint32(at + 20, true),
      claimed: view.getUint32(at + 24, true),
      local: view.getUint32(at + 42, true),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return { headers, view };
}

async function inflate(packed, limit) {
  const stream = new Blob([packed])
    .stream()
    .pipeThrough(new DecompressionStream("deflate-raw"));
  const reader = stream.getReader();
  const parts = [];
  let produced = 0;
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch {
      return { damaged: true };
    }
    if (step.done) break;
    produced += step.value.length;
    if (produced > limit) {
      reader.cancel().catch(() => {});
      return { tooBig: true, produced };
    }
    parts.push(step.value);
  }
  const bytes = new Uint8Array(produced);
  let offset = 0;
  for (const part of parts) {
    bytes.set(part, offset);
    offset += part.length;
  }
  return { bytes };
}

// What the file view's source takes of an entry (platform/dos_source.h).
export const KIND = { file: 0, folder: 1, pack: 2 };
// Packs within packs are unpacked this many levels down.
const MOST_NESTED = 4;

// The budget of bytes unpacked that the packs of one given set share.
export function unpackBudget() {
  return { left: TOTAL_BYTES };
}

const sizeText = (bytes) => `${bytes / 2 ** 20} MiB`;

// The zip methods by number, for the reason a member does not unpack, in
// the words the native build's zip library gives.
const METHOD_NAMES = new Map([
  [1, "shrinking"], [2, "reduced-1"], [3, "reduced-2"], [4, "reduced-3"], [5, "reduced-4"],
  [6, "imploded"], [7, "reserved"], [9, "deflation-64-bit"], [10, "ibm-terse"],
  [11, "reserved"], [12, "bzip"], [13, "reserved"], [14, "lzma"], [15, "reserved"],
  [16, "reserved"], [17, "reserved"], [18, "ibm-terse-new"], [19, "ibm-lz777"],
  [93, "zstd"], [95, "xz"], [96, "jpeg"], [97, "wav-pack"], [98, "ppmd-1"], [99, "aes"],
]);
const methodText = (method) =>
  `cannot be unpacked: Unsupported ZIP compression method (${method}: ${METHOD_NAMES.get(method) ?? "unknown"})`;

// The pack's entries as the program's tree of members takes them (from its
// top, or from the one folder that holds everything): [{path: Uint8Array
// with '/' between folders, kind, size, bytes: Uint8Array or null, why,
// utf8}], in stored order, each folder's members after the folders on their
// way; dot files and folders and the macOS metadata folder left out.
// `nested` unpacks the packs among the members too, their own members
// following each under its path and '/'. Throws DamagedZip.
export async function readZipTree(data, { nested = false, budget = unpackBudget(), depth = 0 } = {}) {
  if (data.length >= 4 && data[0] === 0x50 && data[1] === 0x4b &&
      data[2] === 5 && data[3] === 6) {
    return [];
  }
  const { headers, view } = readDirectory(data);

  let folder = null;
  let oneFolder = true;
  for (const header of headers) {
    if (header.path.length === 0) continue;
    const cut = header.path.indexOf(SLASH);
    const top = cut < 0 ? header.path : header.path.slice(0, cut);
    if (text(top) === MAC_METADATA) continue;
    const atTop = top.length === header.path.length && !header.directory;
    if (atTop || (folder !== null && !sameBytes(top, folder))) {
      oneFolder = false;
      break;
    }
    folder = top;
  }
  if (folder === null || folder.length === 0) oneFolder = false;
  const prefix = oneFolder ? [...folder, SLASH] : [];

  const members = [];
  const names = new Set();
  for (const header of headers) {
    if (members.length >= MAX_MEMBERS) break;
    if (!sameBytes(header.path.slice(0, prefix.length), prefix)) continue;
    let name = header.path.slice(prefix.length);
    if (header.directory) name = name.slice(0, -1);
    if (name.length === 0 || names.has(key(name))) continue;
    const parts = text(name).split("/");
    if (parts.some((part) => part.startsWith(".")) ||
        (prefix.length === 0 && parts[0] === MAC_METADATA)) {
      continue;
    }
    if (!header.directory && !header.regular) continue;
    names.add(key(name));
    members.push({
      header, name: new Uint8Array(name), size: header.directory ? 0 : header.claimed,
      bytes: null, kind: header.directory ? KIND.folder : KIND.file, why: "", utf8: header.utf8,
    });
  }

  const tooBig = `unpacks to more than ${sizeText(MEMBER_BYTES)}`;
  const budgetPassed = `the pack unpacks to more than ${sizeText(TOTAL_BYTES)}`;
  const entries = [];
  for (const member of members) {
    const h = member.header;
    delete member.header;
    entries.push(member);
    if (member.kind === KIND.folder) continue;
    if (budget.left <= 0) member.why = budgetPassed;
    else if (h.encrypted) member.why = "encrypted";
    else if (h.claimed > MEMBER_BYTES) member.why = tooBig;
    else if (h.method !== 0 && h.method !== 8) member.why = methodText(h.method);
    else if (h.claimed > budget.left) {
      member.why = budgetPassed;
      budget.left = 0;
    }
    if (member.why) continue;
    const where = text(h.path);
    if (h.local + 30 > data.length || view.getUint32(h.local, true) !== 0x04034b50) {
      throw new DamagedZip(`${where}: damaged local header`);
    }
    const start = h.local + 30 + view.getUint16(h.local + 26, true) +
                  view.getUint16(h.local + 28, true);
    if (start + h.packed > data.length) throw new DamagedZip(`${where}: truncated`);
    const packed = data.subarray(start, start + h.packed);
    const limit = Math.min(MEMBER_BYTES, budget.left);
    let result;
    if (h.method === 0) {
      result = packed.length > limit ? { tooBig: true, produced: packed.length }
                                     : { bytes: packed.slice() };
    } else {
      result = await inflate(packed, limit);
    }
    if (result.damaged) throw new DamagedZip(`${where}: damaged deflate data`);
    if (result.tooBig) {
      budget.left -= result.produced;
      member.why = budget.left < 0 ? budgetPassed : tooBig;
      continue;
    }
    if (result.bytes.length !== h.claimed || crc32(result.bytes) !== h.crc) {
      throw new DamagedZip(`${where}: CRC or size mismatch`);
    }
    budget.left -= result.bytes.length;
    member.size = result.bytes.length;
    member.bytes = result.bytes;
    if (nested && isZipName(text(member.name))) {
      entries.push(...await packEntries(member, member.bytes, budget, depth + 1));
    }
  }
  return entries;
}

// A member or a given file that is a zip, made a pack: `member` becomes its
// entry, and the pack's own entries follow under its path; a pack that does
// not read is an entry with the reason.
export async function packEntries(member, bytes, budget, depth) {
  member.kind = KIND.pack;
  member.bytes = null;
  if (depth > MOST_NESTED) {
    member.why = "packed too deep within other packs";
    return [];
  }
  let inner;
  try {
    inner = await readZipTree(bytes, { nested: true, budget, depth });
  } catch (e) {
    if (!(e instanceof DamagedZip)) throw e;
    member.why = `damaged zip (${e.message})`;
    return [];
  }
  const under = [...member.name, SLASH];
  return inner.map((entry) => ({ ...entry, name: new Uint8Array([...under, ...entry.name]) }));
}

// The pack's top-level members as the program's file view takes them:
// [{name: Uint8Array, size, bytes: Uint8Array or null}]. Throws DamagedZip.
export async function readZipPack(data) {
  return (await readZipTree(data)).filter(
    (entry) => entry.kind === KIND.file && !entry.name.includes(SLASH));
}

// Files the user picked, as a folder would list them: sorted bytewise by
// name, dot files left out.
export async function readPickedFiles(files) {
  return readGiven(files.map((file) => ({ path: file.name, file })));
}

const bytewise = (a, b) => {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return a.length - b.length;
};

// What the user gave (files, and the files and folders of the folders
// given: [{path with '/' between folders, file: a File, or none for a
// folder}]) as the tree of members, a folder's entries in bytewise order;
// dot files and folders left out; the zips among them packs, unpacked with
// the packs within them.
export async function readGiven(given, budget = unpackBudget()) {
  const encoder = new TextEncoder();
  const wanted = given
    .filter(({ path }) => !path.split("/").some((part) => part.startsWith(".")))
    .map((item) => ({ ...item, name: encoder.encode(item.path) }))
    .sort((a, b) => bytewise(a.name, b.name));
  const members = [];
  for (const { name, file } of wanted) {
    if (!file) {
      members.push({ name, kind: KIND.folder, size: 0, bytes: null, why: "", utf8: true });
      continue;
    }
    const readable = file.size <= MEMBER_BYTES;
    const member = {
      name, kind: KIND.file, size: file.size, utf8: true,
      bytes: readable ? new Uint8Array(await file.arrayBuffer()) : null,
      why: readable ? "" : `more than ${sizeText(MEMBER_BYTES)}`,
    };
    members.push(member);
    if (readable && isZipName(file.name)) {
      members.push(...await packEntries(member, member.bytes, budget, 1));
    }
  }
  return members;
}
