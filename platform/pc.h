// The operations that packview calls on its PC: console, keyboard, memory,
// files and the VGA's ports. Every program layer reaches the machine through
// this header only; the state behind it is the current pc::Machine
// (platform/machine.h), which a back-end brings to life.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/thumbnail_service.h"
#include "platform/vga.h"

namespace pc {

// ---------------------------------------------------------------------------
// Colour text memory, B800:0000: 32 KiB of cells (character byte, attribute
// byte), kRowBytes a row. Points into the current machine.
extern uint8_t* txtscr;
constexpr size_t kTextMemoryBytes = 32 * 1024;

// ---------------------------------------------------------------------------
// Ports, numbered in platform/vga.h.

// Reads one byte from a port. A read of input status register 1 waits (asleep)
// for the next edge of the retrace clock: outside a retrace it returns when
// one begins (bit 3 set), inside one when it ends (bit 3 clear).
uint8_t inportb(uint16_t port);
// Writes one byte to a port.
void outportb(uint16_t port, uint8_t value);
// Writes a 16-bit word: the low byte to `port`, the high byte to `port` + 1
// (so one write to 0x3D4 sets a CRT controller register at once).
void outport(uint16_t port, uint16_t value);

// Reads input status register 1.
inline uint8_t vgastatus() { return inportb(kInputStatus1); }
// Sets CRT controller register `index` to `value` with one word output.
inline void setcrtc(uint8_t index, uint8_t value) {
  outport(kCrtcIndex, static_cast<uint16_t>(value << 8 | index));
}

// ---------------------------------------------------------------------------
// The character generator, as the video BIOS's character services load it.
// A mode set (textmode) puts the ROM 8x16 font back in every block, with one
// map and 16-line cells.

// Loads `count` glyphs of `height` scan lines (1 to 32), one byte a line and
// `height` bytes a glyph, into font block `block` (0-7) from character
// `first` on, and makes `height` the cell height (CRTC 09h), as the service
// that loads a user font and recalculates the display (INT 10h AX=1110h).
// Glyphs past character 255 and arguments out of range are ignored.
void load_user_font(const uint8_t* bits, int count, int height, int first,
                    int block);
// Loads the ROM font of `height` lines (8, 14 or 16) into `block` and makes
// it the cell height (INT 10h AX=1112h, 1111h, 1114h). Its characters
// 0x80-0xFF are those of `code_page`, as DOS's code page switching loads
// them: 437, or one that platform/code_pages.h has glyphs for. False, and
// nothing changed, for any other height, block or code page.
bool load_rom_font(int height, int block, int code_page = 437);
// Whether load_rom_font takes `code_page`: 437, and those whose glyphs the
// display has (the code pages DOS's code page switching prepared).
bool code_page_available(int code_page);
// Chooses the blocks of the two character maps (INT 10h AX=1103h): A for
// characters whose attribute has bit 3 set, B for the others. Two different
// maps give 512 characters.
void select_character_maps(int map_a, int map_b);

// ---------------------------------------------------------------------------
// The colour plane beside text memory, beyond a VGA: a foreground and a
// background 0xRRGGBB for every cell of text memory, shown instead of the
// attribute's colours. kPlaneTextColour leaves a colour to the attribute.
constexpr uint32_t kPlaneTextColour = 0xFF000000;
// Turns the plane on (every entry kPlaneTextColour) or off. A mode set turns
// it off.
void set_colour_plane(bool on);
// Writes `count` entries of each colour from cell `cell` of text memory on;
// nothing while the plane is off, and nothing past text memory's end.
void write_colour_plane(size_t cell, const uint32_t* fore, const uint32_t* back,
                        size_t count);

// ---------------------------------------------------------------------------
// A hint to the monitor, beyond a VGA: show the picture stretched to the 4:3
// of a CRT (as art drawn for one asks), or with square pixels. A mode set
// leaves it as it is.
void set_display_stretched(bool stretched);
// Whether the display shows the fonts load_user_font and load_rom_font put
// in the character generator: not a terminal, which draws its own glyphs.
bool display_shows_loaded_fonts();

// ---------------------------------------------------------------------------
// Interrupt vectors. Only vector 9, the keyboard, is backed by hardware: for
// every byte from the keyboard, port 0x60 holds it and the routine on vector 9
// is called. Its first routine is the system's keyboard routine, which queues
// keys for getch.
using InterruptRoutine = void (*)();
constexpr int kKeyboardInterrupt = 9;
// The routine on vector `intno`.
InterruptRoutine getvect(int intno);
// Puts `routine` on vector `intno`.
void setvect(int intno, InterruptRoutine routine);

// ---------------------------------------------------------------------------
// Console.
constexpr int NOCURSOR = 0;
constexpr int SOLIDCURSOR = 1;
constexpr int NORMALCURSOR = 2;
constexpr int C80 = 3;  // the mode of 80x25 colour text

// Sets a display mode. 3 and 0x69 both give 80x25 colour text with 16-line
// cells 8 dots wide (sequencer clocking mode bit 0 set, the 25 MHz dot
// clock; the 9-dot cells of clocking mode bit 0 clear take the 28 MHz
// one, miscellaneous output bits 2-3 01b): start address and preset row scan 0,
// text memory cleared to blanks in attribute 7, the standard DAC and attribute
// table loaded, the cursor at the top left. The cursor keeps the shape the
// program last chose.
void textmode(int mode);
// Sets a colour text mode of `columns` x `rows` cells (80x25 up to
// kMostTextColumns x kMostTextRows), as a VESA text mode set or a program
// that programs the CRT controller does: what textmode does, with the
// display end registers (CRTC 01h, 12h, 07h and 19h) and the offset (13h)
// giving the mode's geometry and text memory of kLargeTextMemoryBytes
// (txtscr moves with it) for any mode but 80x25, which is textmode's.
// False, and nothing changed, for a size out of range.
bool set_text_mode(int columns, int rows);
// The columns and whole rows of the mode the display shows.
ScreenSize screen_size();
// The largest text mode the host's screen shows whole (a terminal's cells,
// a window at its scale), at least 80x25 and at most the largest mode. It
// follows a resize.
ScreenSize fitting_screen();
// True when what fits can change while the program runs (the user resizes
// a terminal or a window); a program that follows it then looks again.
bool screen_resizable();
// The bytes of text memory: kTextMemoryBytes in 80x25.
size_t text_memory_bytes();
// Cursor shape: NOCURSOR hides it, SOLIDCURSOR is a block, NORMALCURSOR the
// usual underline.
void _setcursortype(int type);
// Cursor column and row, counted from 1.
int wherex();
int wherey();
// Moves the cursor to column x, row y, counted from 1, within the mode.
void gotoxy(int x, int y);
// Attribute used by clrscr.
void textattr(int attr);
// Blanks the mode's screen (80x25 after textmode) in the current text
// attribute, cursor to 1,1.
void clrscr();
// Waits for a key, no echo. An extended key yields 0, then its scan code.
int getch();
// Nonzero while a key waits in the queue.
int kbhit();
// Waits as getch does, without taking the key: true once a key waits, false
// as soon as the screen that fits (fitting_screen) is no longer `shown`.
bool wait_key_or_screen_change(ScreenSize shown);

// ---------------------------------------------------------------------------
// Mouse driver (interrupt 33h), wheel extension: the wheel's movement since
// the last call, in notches, positive when rolled toward the user; reading
// it clears the counter. 0 on a machine without a wheel.
int mouse_wheel();

// Mouse driver (interrupt 33h), buttons and position. Positions are the
// driver's virtual pixels of a text mode, 8 to a column and 8 to a row, as
// DOS drivers report them: the cell is (x / 8, y / 8).
struct MouseStatus {
  int buttons = 0;  // held: bit 0 left, bit 1 right, bit 2 middle
  int x = 0, y = 0;
};
struct MouseButtonCount {
  int count = 0;     // presses (or releases) since the last call
  int x = 0, y = 0;  // where the last of them was
};
// Function 00h: resets the driver; the number of buttons (3), or 0 when the
// host reports no pointer (a terminal without mouse reports).
int mouse_reset();
// Function 03h: the buttons held and the pointer's position.
MouseStatus mouse_status();
// Functions 05h and 06h: the presses (releases) of `button` (0 left, 1
// right, 2 middle) since the last call for it, which clears the count.
MouseButtonCount mouse_presses(int button);
MouseButtonCount mouse_releases(int button);

// The BIOS timer (interrupt 1Ah function 00h): ticks since the machine
// started, about 18.2 a second, as a program times a double click.
uint32_t timer_ticks();

// Waits as getch does, without taking the key, until a key waits (kKey), the
// mouse driver holds presses or wheel notches not yet read (kMouse), or the
// screen that fits (fitting_screen) is no longer `shown` (kScreenChanged);
// kPictures is the gallery's wait's (wait_key_screen_or_pictures).
enum class InputWait { kKey, kMouse, kScreenChanged, kPictures };
InputWait wait_for_input(ScreenSize shown);

// ---------------------------------------------------------------------------
// The host's clipboard, beyond a PC: hands `utf8` to the clipboard of the
// host's screen (a window's, a terminal's through its OSC 52 report, the
// headless frame log's record). False when the host has no clipboard to take
// it.
bool copy_to_clipboard(const std::string& utf8);

// ---------------------------------------------------------------------------
// Memory.
// A block of `bytes` bytes, or a null pointer when it cannot be had.
void* malloc(size_t bytes);
// Releases a block that malloc gave.
void farfree(void* block);

// ---------------------------------------------------------------------------
// Files, as DOS sees the current directory.
constexpr int O_TEXT_MODE = 0x4000;    // CR LF read as LF, 0x1A ends the file
constexpr int O_BINARY_MODE = 0x8000;  // bytes as they are
constexpr int O_READ_ONLY = 0x0001;
constexpr int FA_NORMAL = 0;  // attribute mask: ordinary files only
constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int SEEK_FROM_END = 2;

// The default file mode for open: O_TEXT_MODE at start.
extern int _fmode;

// One directory search. ff_name is the match's name in 8.3 form, upper case,
// NUL-ended; the remaining fields belong to the platform.
struct ffblk {
  char ff_name[13];
  int64_t ff_fsize;
  uint32_t search_id;
  uint32_t next_match;
};

// First match of a wildcard pattern ("*.ANS") under an attribute mask:
// 0 and the match in `blk`, or nonzero when nothing matches.
int findfirst(const char* pattern, ffblk* blk, int attrib);
// Next match of the same search: 0, or nonzero at the end.
int findnext(ffblk* blk);

// Opens a file by its 8.3 name (or alias) for reading; a handle >= 0, or -1.
// The text/binary mode comes from `access` or, when it names neither, _fmode.
int open(const char* name, int access);
// After an open that returned -1: why the file, though listed, cannot be
// read, as one short line for the user ("encrypted"), or "" when there is
// nothing to say beyond its absence. Never null.
const char* open_failure();
// Reads up to `count` bytes at the current position: the number read, or -1.
int read(int handle, void* buffer, unsigned count);
// Moves the read position; the new position, or -1.
int64_t lseek(int handle, int64_t offset, int whence);
// The file's whole length, or -1.
int64_t filelength(int handle);
// 0, or -1 for a handle that is not open.
int close(int handle);

// ---------------------------------------------------------------------------
// Long file names, in the manner of the long-name directory calls that later
// DOS versions added: a listing of the current folder with long names and
// kinds, opening a file by its long name, and moving into and out of
// sub-folders and zip packs, which behave as folders. The current folder of
// these calls is the one that findfirst and open see.
constexpr uint8_t LFN_FILE = 0;
constexpr uint8_t LFN_FOLDER = 1;
constexpr uint8_t LFN_PACK = 2;
constexpr size_t kLongNameBytes = 256;

// One listing. name is the entry's long name, bytes as the host or the pack
// holds them, NUL-ended (cut at 255 bytes); kind one of LFN_*; utf8 as the
// host's names read or the pack's UTF-8 flag says.
struct lfnblk {
  char name[kLongNameBytes];
  uint8_t kind;
  uint8_t utf8;  // 1 when the name is UTF-8, else code page 437
  int64_t size;
  uint32_t next_match;
};

// The first entry of the current folder, dot files left out: 0, or nonzero
// when the folder holds nothing. The folder is read when first listed after
// it was entered.
int lfn_findfirst(lfnblk* blk);
// The next entry of the same listing: 0, or nonzero at the end.
int lfn_findnext(lfnblk* blk);
// Opens a file of the current folder by its long name, as open does.
int lfn_open(const char* name, int access);
// Makes sub-folder or pack `name` the current folder, or with "..", the one
// it was entered from: 0, or -1 (then open_failure says why, when known).
int lfn_chdir(const char* name);
// The path shown for the current folder, '/' between its parts.
const char* lfn_getcwd();

// ---------------------------------------------------------------------------
// The collection index, when the host has one: a search over every piece of
// the folders and packs it indexed, in the language of packview --search.

// One hit. The texts belong to the platform and stay valid until the next
// search_collection or search_hits; the author, group and title are code
// page 437, the path bytes as stored.
struct search_hit {
  const char* path;  // down through folders and packs, '/' between them
  const char* author;
  const char* group;
  const char* title;
  const char* format;  // the extension in lower case
  int year;            // 0 when unknown
};

// Runs a search: the number of pieces found, 0 for none, or -1 when there
// is no index or the query is bad (search_failure says why).
int64_t search_collection(const char* query);
// Why the last search_collection gave -1, one line; never null.
const char* search_failure();
// Up to `count` hits of the last search from hit `first` on, in path order,
// into `hits`: the number given.
int search_hits(int64_t first, int count, search_hit* hits);
// Makes the whole collection the current folder, shown as `label`: it lists
// nothing, and lfn_open opens a file by the path a hit gives, down through
// folders, packs and packs within packs. lfn_chdir("..") goes back. 0, or
// -1 when this machine cannot open such paths.
int lfn_chdir_collection(const char* label);

// ---------------------------------------------------------------------------
// Collection paths and favourites. The collection path of an entry is the
// one the collection index gives it: the host's absolute path down through
// folders and packs, '/' between its parts.

// The collection path of `name` of the current folder ("" when the host did
// not say where the view's top lies); in the whole collection, `name`
// itself. Valid until the next call.
const char* lfn_collection_path(const char* name);
// 1 when `path` is marked as a favourite, else 0.
int is_favourite(const char* path);
// Marks (`marked` 1) or unmarks `path`: 0, or -1 when the change could not
// be kept (no list, a damaged or read-only file: favourites_failure says
// why; the mark stays for this run where there is a list).
int set_favourite(const char* path, int marked);
// Why the last set_favourite gave -1, or, before any, what was wrong with
// the list as it was read; "" when nothing was. Never null.
const char* favourites_failure();

// The graphics mode, beyond a VGA, as VBE modes with a linear frame buffer
// gave DOS programs: 32-bit pixels (0x00RRGGBB) of a size the host's screen
// shows whole, rows top to bottom with no gap. textmode and set_text_mode
// go back to text, as a mode set gives it.
struct PixelSize {
  int width = 640;
  int height = 400;
  bool operator==(const PixelSize&) const = default;
};
constexpr PixelSize kLeastGraphics = {320, 200};
constexpr PixelSize kMostGraphics = {7680, 4320};
// The size the host's screen shows whole in pixels (a window's at scale 1,
// a terminal's where it tells it, else its cells of 8x16), kept within
// kLeastGraphics and kMostGraphics. It follows a resize.
PixelSize graphics_screen();
// Sets the graphics mode of `size` (within the bounds above), the frame
// buffer black: false, and nothing changed, for a size out of range.
bool set_graphics_mode(PixelSize size);
// The frame buffer while the graphics mode is set, else null; and its size
// ({0, 0} in a text mode).
uint32_t* graphics_frame();
PixelSize graphics_size();

// The ROM 8x16 font as the display draws it, for text drawn into the frame
// buffer: 256 glyphs of 16 lines, bit 7 the leftmost dot. Null when the
// host has none to give.
using RomFont = std::array<std::array<uint8_t, kCellLines>, 256>;
const RomFont* rom_font_8x16();

// ---------------------------------------------------------------------------
// Pictures of pieces, made by the host off the program's thread
// (platform/thumbnail_service.h), so that a gallery never waits for them.
// False when the host makes none.
bool thumbnails_available();
// Asks for the picture of `name`: a file of the current folder by its long
// name, or the path a search hit gives while the collection is the current
// folder. The request's path is filled in; the rest is the caller's.
void request_thumbnail(const char* name, ThumbnailRequest request);
// What finished since the last call.
std::vector<ThumbnailResult> take_thumbnails();
// Drops the requests not yet started.
void cancel_thumbnails();
// The maker's one-line notice (a cache passed over), handed out once; ""
// for none.
std::string take_thumbnail_notice();
// Waits as wait_key_or_screen_change does, ending also (false) as soon as
// pictures asked for are ready to take, the mouse wheel has moved or a
// button was pressed.
bool wait_key_screen_or_pictures(ScreenSize shown);

}  // namespace pc
