// The page's zip reader and key map, under Node: what a pack lists and
// which members open, as the native build's zip source decides.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DamagedZip, KIND, readGiven, readPickedFiles, readZipPack, readZipTree, unpackBudget }
  from "../../platform/web/page/zip_pack.js";
import { HostKeyboard, TOGGLE_FULLSCREEN, set1Bytes } from "../../platform/web/page/key_map.js";
import { buildZip } from "./page_support.mjs";

const art = Buffer.from("\x1b[1;31mred\x1b[0m plain ".repeat(50));
const listing = async (members) =>
  (await readZipPack(new Uint8Array(buildZip(members)))).map((m) => [
    new TextDecoder().decode(m.name), m.size, m.bytes ? Buffer.from(m.bytes).equals(art) : null,
  ]);

test("what a pack lists, and which members open", async () => {
  const cases = [
    ["top-level members, stored and deflated",
     [["A.ANS", art, 0], ["B.ANS", art, 8]],
     [["A.ANS", art.length, true], ["B.ANS", art.length, true]]],
    ["one folder holding everything is the top level; metadata is not",
     [["PACK/", null, 0], ["PACK/A.ANS", art, 8], ["PACK/SUB/C.ANS", art, 0],
      ["__MACOSX/PACK/._A.ANS", art, 0]],
     [["A.ANS", art.length, true]]],
    ["two folders: only top-level files, of which there are none",
     [["ONE/A.ANS", art, 0], ["TWO/B.ANS", art, 0]], []],
    ["dot files left out, the first of equal names kept, '\\\\' and './' cleaned",
     [[".hidden", art, 0], ["./A.ANS", art, 0], ["A.ANS", Buffer.from("x"), 0],
      ["\\B.ANS", art, 0]],
     [["A.ANS", art.length, true], ["B.ANS", art.length, true]]],
    ["other methods and encrypted members are listed but do not open",
     [["OLD.ANS", art, 6], ["LOCKED.ANS", art, 0, { flags: 1 }]],
     [["OLD.ANS", art.length, null], ["LOCKED.ANS", art.length, null]]],
  ];
  for (const [what, members, expected] of cases) {
    assert.deepEqual(await listing(members), expected, what);
  }
});

test("a damaged pack is refused", async () => {
  const cases = [
    ["a bad CRC", buildZip([["A.ANS", art, 8, { crc: 1234 }]])],
    ["no end record", Buffer.from("not a zip at all")],
    ["cut short", buildZip([["A.ANS", art, 0]]).subarray(0, 200)],
  ];
  for (const [what, bytes] of cases) {
    await assert.rejects(readZipPack(new Uint8Array(bytes)), DamagedZip, what);
  }
  assert.deepEqual(await readZipPack(new Uint8Array(buildZip([]))), [], "an empty pack");
});

// An entry as [path, kind, size, opens, why].
const treeRow = (m) => [new TextDecoder().decode(m.name), Object.keys(KIND)[m.kind], m.size,
                        m.bytes !== null, m.why];

test("a pack read as a tree: folders, packs within packs, and why members do not open", async () => {
  const inner = buildZip([["IN/", null, 0], ["IN/C.ANS", art, 8]]);
  const cases = [
    ["folders on the way, an empty one, dot folders and metadata left out",
     [["A.ANS", art, 0], ["SUB/B.ANS", art, 8], ["EMPTY/", null, 0], [".git/x", art, 0],
      ["SUB/.x.ans", art, 0], ["__MACOSX/._A.ANS", art, 0]],
     [["A.ANS", "file", art.length, true, ""], ["SUB/B.ANS", "file", art.length, true, ""],
      ["EMPTY", "folder", 0, false, ""]]],
    ["a pack within the pack: its own one folder is its top",
     [["A.ANS", art, 0], ["MORE.ZIP", inner, 0]],
     [["A.ANS", "file", art.length, true, ""], ["MORE.ZIP", "pack", inner.length, false, ""],
      ["MORE.ZIP/C.ANS", "file", art.length, true, ""]]],
    ["a damaged pack within is a pack that says why",
     [["BAD.zip", Buffer.from("no zip"), 0]],
     [["BAD.zip", "pack", 6, false, "damaged zip (not a zip file)"]]],
    ["other methods and encryption, in the native build's words",
     [["OLD.ANS", art, 6], ["LOCKED.ANS", art, 0, { flags: 1 }], ["ODD.ANS", art, 77]],
     [["OLD.ANS", "file", art.length, false,
       "cannot be unpacked: Unsupported ZIP compression method (6: imploded)"],
      ["LOCKED.ANS", "file", art.length, false, "encrypted"],
      ["ODD.ANS", "file", art.length, false,
       "cannot be unpacked: Unsupported ZIP compression method (77: unknown)"]]],
  ];
  for (const [what, members, expected] of cases) {
    const tree = await readZipTree(new Uint8Array(buildZip(members)), { nested: true });
    assert.deepEqual(tree.map(treeRow), expected, what);
  }
});

test("the packs of one given set share one budget: the last byte fits, one past does not", async () => {
  const zip = new Uint8Array(buildZip([["A.ANS", art, 8], ["B.ANS", art, 8]]));
  const rows = async (left) => (await readZipTree(zip, { budget: { left } })).map((m) => m.why);
  const passed = "the pack unpacks to more than 256 MiB";
  assert.deepEqual(await rows(2 * art.length), ["", ""], "exactly room for both");
  assert.deepEqual(await rows(2 * art.length - 1), ["", passed], "one byte short");
  assert.deepEqual(unpackBudget(), { left: 256 * 2 ** 20 });
});

test("what the user gave, as a tree: sorted bytewise, dot files left out, zips entered", async () => {
  const file = (bytes) => ({ name: "x", size: bytes.length, arrayBuffer: async () => bytes });
  const given = [
    { path: "top/b.ans", file: file(art) }, { path: "top/A.ANS", file: file(art) },
    { path: "top/sub" }, { path: "top/.hidden/x.ans", file: file(art) },
    { path: "top/pack.zip", file: { ...file(buildZip([["P.ANS", art, 8]])), name: "pack.zip" } },
  ];
  const tree = await readGiven(given);
  assert.deepEqual(tree.map((m) => treeRow(m).slice(0, 2)),
                   [["top/A.ANS", "file"], ["top/b.ans", "file"], ["top/pack.zip", "pack"],
                    ["top/pack.zip/P.ANS", "file"], ["top/sub", "folder"]]);
});

test("picked files are listed as a folder is", async () => {
  const file = (name, bytes) => ({ name, size: bytes.length, arrayBuffer: async () => bytes });
  const members = await readPickedFiles([file("b.ans", art), file(".x", art), file("B.ANS", art)]);
  assert.deepEqual(members.map((m) => new TextDecoder().decode(m.name)), ["B.ANS", "b.ans"]);
});

test("keys give the window's set-1 bytes", () => {
  const cases = [
    ["Escape", true, [0x01]], ["Escape", false, [0x81]],
    ["ArrowDown", true, [0xe0, 0x50]], ["ArrowDown", false, [0xe0, 0xd0]],
    ["F6", true, [0x40]], ["Enter", true, [0x1c]], ["NumpadEnter", true, [0xe0, 0x1c]],
    ["Pause", false, []], ["LaunchMail", true, null],
  ];
  for (const [code, down, bytes] of cases) assert.deepEqual(set1Bytes(code, down), bytes, code);

  const keyboard = new HostKeyboard();
  assert.deepEqual(keyboard.key("ArrowUp", true), [0xe0, 0x48]);
  assert.deepEqual(keyboard.key("ArrowUp", true), [0xe0, 0x48], "a repeat sends the make code");
  assert.equal(keyboard.key("KeyA", false), null, "no break for a key that was never down");
  assert.deepEqual(keyboard.releaseAll(), [0xe0, 0xc8]);
  assert.equal(keyboard.key("ArrowUp", false), null, "released already");

  // F11 and Alt+Enter are the page's, down and up, as they are the window's.
  assert.equal(keyboard.key("F11", true), TOGGLE_FULLSCREEN);
  assert.equal(keyboard.key("F11", true), null, "held, it toggles once");
  assert.equal(keyboard.key("F11", false), null);
  assert.equal(keyboard.key("Enter", true, true), TOGGLE_FULLSCREEN, "Alt+Enter");
  assert.equal(keyboard.key("Enter", false, true), null);
  assert.deepEqual(keyboard.key("Enter", true, false), [0x1c], "Enter alone is the program's");
  assert.deepEqual(keyboard.releaseAll(), [0x9c]);
});
