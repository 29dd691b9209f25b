// The page's zip reader and key map, under Node: what a pack lists and
// which members open, as the native build's zip source decides.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DamagedZip, readPickedFiles, readZipPack } from "../../platform/web/page/zip_pack.js";
import { HostKeyboard, set1Bytes } from "../../platform/web/page/key_map.js";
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
});
