// The emulated PC behind platform/pc.h: the state that DOS and the VGA hold,
// and the interface through which a back-end (headless, window, terminal)
// gives it a retrace clock, a screen and a keyboard. The program layers never
// include this header; back-ends and tests do.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/collection_search.h"
#include "platform/dos_files.h"
#include "platform/favourite_list.h"
#include "platform/pc.h"
#include "platform/thumbnail_service.h"

namespace pc {

constexpr int kFrameRows = 26;  // rows latched per frame at least

// The rows a retrace latches for cells of `cell_height` lines on a screen of
// `scan_lines` lines: 26 at 400 lines, or more where shorter cells or a
// taller mode let the screen show more.
constexpr int frame_rows(int cell_height, int scan_lines = kScanLines) {
  return cell_height >= kCellLines
             ? rows_touched(kCellLines, scan_lines)
             : rows_touched(cell_height < 1 ? 1 : cell_height, scan_lines);
}

// Where the glyphs of one block of the character generator come from: the
// video BIOS's own fonts (8x16, 8x14, 8x8) or a font the program loaded.
enum class FontSource : uint8_t { kRom16, kRom14, kRom8, kLoaded };

// The character generator's memory. Only blocks whose source is kLoaded
// hold their glyphs here; a back-end draws the ROM fonts itself.
struct FontMemory {
  std::array<FontSource, kFontBlocks> source{};  // all kRom16
  // The code page of a ROM font's characters 0x80-0xFF.
  std::array<uint16_t, kFontBlocks> code_page = {437, 437, 437, 437,
                                                 437, 437, 437, 437};
  std::array<std::array<uint8_t, kBlockBytes>, kFontBlocks> blocks{};
};

// The colour plane beside text memory (not a VGA's): a foreground and a
// background 0xRRGGBB for every cell, or kPlaneTextColour to leave that
// colour to the attribute.
struct ColourPlane {
  std::vector<uint32_t> fore;  // one entry a cell, empty when the plane is off
  std::vector<uint32_t> back;
  bool active() const { return !fore.empty(); }
};

// The frame buffer of the graphics mode (set_graphics_mode): `width` x
// `height` pixels, each 0x00RRGGBB, rows top to bottom.
struct GraphicsPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const GraphicsPicture&) const = default;
};

// What a retrace latches: everything a back-end needs to show one frame.
struct Frame {
  uint64_t number = 0;  // displayed frames counted from 1
  uint16_t start = 0;   // CRT start address in cells (CRTC 0Ch/0Dh)
  uint8_t scan = 0;     // preset row scan (CRTC 08h, bits 0-4)
  // The mode's geometry: the columns shown (CRTC 01h plus 1) and the scan
  // lines (vertical display end plus 1); 80 and 400 in the mode set's 80x25.
  uint16_t columns = kScreenColumns;
  uint16_t scan_lines = kScanLines;
  // 26 rows of `columns` cells from start.
  std::vector<uint8_t> cells = std::vector<uint8_t>(kFrameRows * kRowBytes);
  // The rows after those 26 that cells shorter than 16 lines or a taller
  // mode show, as many as frame_rows gives; empty with 16-line cells at 400
  // lines.
  std::vector<uint8_t> more;
  std::array<DacColour, 16> colours{};  // 6-bit DAC values of
                                        // text colours 0-15
  bool cursor_visible = false;
  int cursor_col = 0;  // from 0, relative to the start address
  int cursor_row = 0;
  uint8_t cursor_start = 0;  // cursor scan lines (CRTC 0Ah/0Bh, bits 0-4)
  uint8_t cursor_end = 0;
  bool blink_enabled = true;  // attribute mode control bit 3: bit 7 blinks
  // The logical screen: text rows lie `pitch` cells apart (twice the CRTC
  // offset register, 13h), `columns` unless a program made it wider. A
  // wider one also gives `wide`, the whole rows the start address falls in
  // (all of rows()), rows taken to begin at multiples of the pitch, and
  // `column`, the start's column in them; `cells` still holds the `columns`
  // cells from the start.
  uint16_t pitch = kScreenColumns;
  uint16_t column = 0;
  std::vector<uint8_t> wide;  // rows() rows of `pitch` cells; empty at 80
  uint8_t cell_height = kCellLines;  // CRTC 09h bits 0-4, plus 1
  // The character generator, shared with the machine until it loads another
  // font; null while every block holds the ROM 8x16 font.
  std::shared_ptr<const FontMemory> fonts;
  uint8_t map_a = 0;  // the block of characters whose attribute has bit 3 set
  uint8_t map_b = 0;  // the block of the others
  // The colour plane's entries for the latched cells (all rows() rows), in
  // their order; empty when the plane is off.
  ColourPlane plane;
  // Dots a cell (sequencer clocking mode bit 0): 8, or 9.
  uint8_t dot_width = 8;
  // The monitor hint: the picture shown stretched to 4:3.
  bool stretched = false;
  // In the graphics mode, its frame buffer, shown instead of the text
  // (which the fields above still describe, as text memory holds it); null
  // in a text mode.
  std::shared_ptr<const GraphicsPicture> graphics;
  // The PC speaker's tone in hertz, 0 while silent.
  int tone = 0;

  // The bytes of a latched row: two a column.
  size_t row_bytes() const { return size_t{columns} * 2; }
  // The whole rows of 16 lines the mode shows: 25 in 80x25.
  int screen_rows() const { return scan_lines / kCellLines; }
  ScreenSize screen() const { return {columns, screen_rows()}; }
  // True in the mode set's 80x25 geometry.
  bool standard_geometry() const {
    return columns == kScreenColumns && scan_lines == kScanLines;
  }
  // The rows latched: 26, and those of `more`.
  int rows() const {
    return kFrameRows + static_cast<int>(more.size() / row_bytes());
  }
  // The `columns` cells of latched row `row`, 0 to rows() - 1.
  const uint8_t* row_cells(int row) const {
    return row < kFrameRows
               ? cells.data() + static_cast<size_t>(row) * row_bytes()
               : more.data() +
                     static_cast<size_t>(row - kFrameRows) * row_bytes();
  }
  uint8_t* row_cells(int row) {
    return const_cast<uint8_t*>(std::as_const(*this).row_cells(row));
  }
  // The font source of a block, ROM 8x16 when no font memory is latched.
  FontSource source_of(int block) const {
    return fonts ? fonts->source[block & 7] : FontSource::kRom16;
  }
  // The code page of a block's ROM font.
  int code_page_of(int block) const {
    return fonts ? fonts->code_page[block & 7] : 437;
  }
  // True when the frame shows what a mode set gives: the ROM 8x16 font of
  // code page 437 in one map, 16-line cells, no colour plane.
  bool standard_display() const {
    return cell_height == kCellLines && map_a == map_b &&
           source_of(map_a) == FontSource::kRom16 &&
           code_page_of(map_a) == 437 && !plane.active();
  }
  // True when it also has the mode set's 8-dot cells and square picture.
  bool standard_shape() const { return dot_width == 8 && !stretched; }
};

// The VGA's blink clocks, counted in displayed frames: attribute bit 7 blinks
// on a 32-frame cycle (16 shown, 16 hidden), the cursor on a 16-frame one.
constexpr bool blinking_text_shown(uint64_t frame) { return (frame & 16) == 0; }
constexpr bool cursor_shown(uint64_t frame) { return (frame & 8) == 0; }

// The first frame after `frame` whose picture can differ from it while only
// the frame count moves on: the next edge of the cursor's blink while the
// cursor shows, of blinking text's while a latched cell blinks; 0 when no
// frame ever will.
uint64_t next_picture_change(const Frame& frame);

// The screen and cursor when the program ends.
struct FinalState {
  int status = 0;
  int cursor_col = 1;  // from 1, as wherex/wherey
  int cursor_row = 1;
  bool cursor_visible = true;
  std::array<uint8_t, kScreenBytes> cells{};  // text memory from offset 0
};

class Machine;

// One port output, as a trace records it.
struct PortWrite {
  uint16_t port = 0;
  uint16_t value = 0;
  bool word = false;  // a 16-bit outport
  bool operator==(const PortWrite&) const = default;
};

// Where a back-end's keys come from, which decides when they reach vector 9.
enum class KeySource {
  // A key script: its keys are timed to retraces already, and those timed to
  // the very start reach the program as soon as it looks for them.
  kScript,
  // A live keyboard: keys arrive at any moment, and those gathered between
  // retraces wait for the next retrace edge, never reaching the program in
  // the middle of its frame. The viewer empties the key queue at the start
  // of each frame and stops on the Enter or Esc that its keyboard routine
  // saw at a retrace; a key delivered during the emptying would be thrown
  // away, and the key the opener reads next would never come.
  kLive,
};

// A back-end owns the retrace clock and the host's screen and keyboard: it
// gathers the host's key bytes and shows frames; the machine decides when
// the bytes reach the program. All calls come from the program's one
// thread, inside platform calls.
class Backend {
 public:
  virtual ~Backend() = default;
  // Called once before the program starts: puts the screen that was showing
  // into text memory and the cursor where it was found.
  virtual void attach(Machine& /*machine*/) {}
  // Sleeps until the next vertical retrace begins. Host key events that
  // arrive meanwhile are appended to `bytes` as set-1 scan-code bytes.
  virtual void wait_retrace_start(std::vector<uint8_t>& bytes) = 0;
  // Sleeps until the retrace in progress ends, gathering bytes likewise.
  virtual void wait_retrace_end(std::vector<uint8_t>& bytes) = 0;
  // Shows the frame latched at the start of a retrace.
  virtual void show(const Frame& frame) = 0;
  // Appends, without waiting, the bytes that have arrived so far; the
  // machine passes them on when the back-end's key source allows.
  virtual void poll(std::vector<uint8_t>& bytes) = 0;
  // The largest text mode the host's screen shows whole: a terminal's size
  // in cells, a window's at its scale; 80x25 when it cannot tell. Asked at
  // any platform call, so a resize shows in the next answer.
  virtual ScreenSize fitting_screen() const { return {}; }
  // True when the user can change what fits (a terminal, a window).
  virtual bool screen_resizable() const { return false; }
  // True when skip_retraces can sleep through many retraces in one wait.
  virtual bool skips_retraces() const { return false; }
  // False when the display draws characters in its own glyphs (a terminal),
  // so that a font the program loads does not show.
  virtual bool shows_loaded_fonts() const { return true; }
  // The program waits for a key, and the frames before `last` would show
  // the picture shown last. Sleeps through the retrace starts of frames
  // `first` (the next) to `last` as one wait, the end of a retrace in
  // progress included, and returns how many began: all of them, or fewer
  // when host key bytes came (appended to `bytes`) or the back-end must
  // show a frame (a snapshot's). Bytes wait for the retrace start after
  // them, as they would in a wait for each retrace.
  virtual uint64_t skip_retraces(uint64_t /*first*/, uint64_t /*last*/,
                                 std::vector<uint8_t>& /*bytes*/) {
    return 0;
  }
  // The size of the graphics mode the host's screen shows whole, in
  // pixels (graphics_screen in platform/pc.h); 640x400 when it cannot tell.
  virtual PixelSize graphics_screen() const { return {}; }
  // Called from any thread: ends a wait (skip_retraces, a retrace wait)
  // early, so that the program looks at what a worker finished.
  virtual void wake() {}
  // True when the program's pictures of pieces are to be taken only once
  // every one asked for is made, so that the frames are the same in every
  // run whatever the threads did (the headless back-end's log).
  virtual bool waits_for_pictures() const { return false; }
  // Test back-ends that hand over bytes directly count as scripts.
  virtual KeySource key_source() const { return KeySource::kScript; }
  // True when no key will ever come again (a finished key script): a getch
  // on an empty queue then ends the program instead of waiting forever.
  virtual bool input_exhausted() const { return false; }
  // True when the host reports a pointer to the mouse driver (a window, a
  // terminal that sends mouse reports, a key script's mouse).
  virtual bool reports_mouse() const { return false; }
  // The program copies text (UTF-8) to the host's clipboard; false when the
  // back-end has none.
  virtual bool copy_to_clipboard(const std::string& /*utf8*/) { return false; }
  // The program has ended; the last word on the screen.
  virtual void finish(const FinalState& /*state*/) {}
  // After finish: one message for each file the back-end was asked to write
  // and could not (a snapshot, the frame log); the run then fails.
  virtual std::vector<std::string> output_failures() const { return {}; }
};

// Thrown to end the program from inside a platform call (the window was
// closed, a key script ran out, a signal asked for the end). Caught by the
// program runner, which reports `status`.
struct ProgramExit {
  int status = 0;
  std::string message;  // for stderr; empty for a quiet end
};

// Hardware blocks, named after their registers.
struct Crtc {
  uint8_t index = 0;                 // port 3D4h
  std::array<uint8_t, 0x1A> regs{};  // 0Ah/0Bh cursor shape (0Ah bit 5 hides
                                     // it), 0Ch/0Dh start address, 08h preset
                                     // row scan, 0Eh/0Fh cursor location,
                                     // 01h/07h/12h/19h the display's size
};

struct Sequencer {
  uint8_t index = 0;                              // port 3C4h
  uint8_t reset = sequencer::kRunning;            // 00h
  uint8_t clocking_mode = sequencer::kEightDots;  // 01h; bit 0: 8 dots
  uint8_t character_map_select = 0;               // 03h
};

struct Dac {
  std::array<DacColour, 256> rgb{};  // 6-bit intensities
  uint8_t write_index = 0;           // port 3C8h
  uint8_t write_component = 0;
  uint8_t read_index = 0;  // port 3C7h
  uint8_t read_component = 0;
};

struct AttributeController {
  std::array<uint8_t, 16> palette{};  // 00h-0Fh: text colour -> DAC register
  uint8_t mode_control = kStandardModeControl;  // 10h; bit 3: bit 7 blinks
  uint8_t index = 0;
  bool expect_data = false;  // the 3C0h flip-flop
};

// The system's keyboard routine state and the 15-key queue of getch.
struct KeyboardBios {
  uint8_t data_port = 0;  // port 60h latch
  bool e0_prefix = false;
  int e1_skip = 0;  // bytes left of a Pause sequence (E1 ...)
  bool left_shift = false, right_shift = false, ctrl = false, alt = false;
  bool right_ctrl = false, right_alt = false;  // the E0-prefixed ones
  bool caps_lock = false, num_lock = false;
  bool caps_held = false, num_held = false;  // no toggle on typematic repeat
  std::array<uint16_t, 16> queue{};          // scan code << 8 | character
  int head = 0, tail = 0;  // 15 keys fit: one slot stays empty
  int pending_scan = -1;   // second byte of an extended key
};

// The mouse driver's state: the wheel, counted in notches (positive toward
// the user) as the back-end reports them, until the program reads it; the
// pointer's cell and the buttons held, and the presses and releases of each
// button (0 left, 1 right, 2 middle) since the program last asked, with the
// cell of the last one.
struct MouseDriver {
  int wheel = 0;
  // The host has reported the pointer at least once.
  bool reported = false;
  int column = 0, row = 0;  // the cell under the pointer, from 0
  int buttons = 0;          // bit 0 left, bit 1 right, bit 2 middle
  std::array<int, 3> presses{}, releases{};
  std::array<std::pair<int, int>, 3> pressed_at{}, released_at{};
  uint64_t reports = 0;  // every report, for a wait that ends on one
};

class Machine {
 public:
  Machine();
  explicit Machine(Backend* backend);

  // The machine the pc:: operations act on; setting one points txtscr at it.
  static Machine& current();
  static void make_current(Machine* machine);

  void set_backend(Backend* backend) { backend_ = backend; }
  Backend* backend() const { return backend_; }

  // Host bytes not yet delivered to vector 9.
  void queue_host_bytes(const std::vector<uint8_t>& bytes);
  // Delivers every queued host byte: port 60h latch, then vector 9.
  void deliver_host_bytes();
  // Sleeps until the next retrace edge; latches and shows a frame at a start.
  void advance_retrace_edge();
  // One step of getch's wait for a key: the next retrace edge; or, once
  // `shown`, with a back-end that skips retraces, every retrace up to the
  // next at which a key may come or the picture may change, shown as it
  // begins. `shown` says that the display as it is now was shown at a
  // retrace start and no routine on vector 9 has run since; the step
  // returns it for the next.
  bool wait_for_keys(bool shown);
  // The display state as a retrace would latch it now.
  Frame latch_frame() const;
  FinalState final_state(int status) const;

  // The system's keyboard routine (the first routine on vector 9).
  static void bios_keyboard_routine();

  // Allocation failure injection for tests: the Nth malloc (from 1) fails.
  void fail_allocation_number(int n) { fail_allocation = n; }

  // Moves the BIOS cursor (from 0) and the CRTC cursor location with it.
  void place_cursor(int col, int row);
  // The mode's geometry as the CRTC's display end registers give it, kept
  // within 80x400 and the largest mode.
  int screen_columns() const;
  int screen_scan_lines() const;
  ScreenSize screen() const {
    return {screen_columns(), screen_scan_lines() / kCellLines};
  }
  // A back-end's report of the pointer at cell (`column`, `row`), from 0,
  // with `buttons` held (bit 0 left, 1 right, 2 middle): the mouse driver
  // counts the presses and releases it makes.
  void mouse_report(int column, int row, int buttons);
  // Polls the back-end without waiting; what a key script gave is delivered
  // at once, what a live keyboard gave at the next retrace edge.
  void poll_host_bytes();

  // State, public for back-ends and tests.
  // Text memory: kTextMemoryBytes, or kLargeTextMemoryBytes while a mode
  // other than 80x25 is set (set_text_mode).
  std::vector<uint8_t> text = std::vector<uint8_t>(kTextMemoryBytes);
  Crtc crtc;
  Dac dac;
  AttributeController attr;
  Sequencer seq;
  uint8_t misc_output = misc_output::kStandard;  // port 3C2h, read at 3CCh
  // Not a VGA's: the monitor's shape, which a program may ask to be
  // stretched to 4:3 (set_display_stretched).
  bool display_stretched = false;
  // The PC speaker: timer channel 2's divisor, written low byte then high
  // byte after a command, and port 61h.
  struct Speaker {
    uint16_t divisor = 0;
    bool high_next = false;
    uint8_t control = 0;
    // The tone it gives, in hertz; 0 while silent.
    int tone() const {
      return (control & kSpeakerOn) == kSpeakerOn && divisor > 0
                 ? kPitHz / divisor
                 : 0;
    }
  } speaker;
  // Font memory, copied before a write whenever a latched frame still
  // shares it; null while every block holds the ROM 8x16 font.
  std::shared_ptr<const FontMemory> fonts;
  ColourPlane plane;  // one entry for each cell of text memory when on
  KeyboardBios kbd;
  MouseDriver mouse;
  InterruptRoutine vector9 = nullptr;
  bool in_retrace = false;
  uint64_t frames = 0;
  int cursor_col = 0;  // BIOS cursor position, from 0
  int cursor_row = 0;
  int text_attribute = 7;   // textattr
  int allocations = 0;      // malloc calls so far
  int fail_allocation = 0;  // 0: none fails
  // When set, every port output is appended here in the order it was made
  // (a word output as one entry), for tests of register sequences.
  std::vector<PortWrite>* port_trace = nullptr;
  DosFiles files;
  // The search of the host's collection index; no index when the host has
  // none.
  SearchService search;
  // The user's favourites; none when the host keeps none.
  std::unique_ptr<FavouriteList> favourites;
  std::string favourite_failure;  // why the last change was not kept
  std::string collection_path;    // the last lfn_collection_path gave
  // The graphics mode's frame buffer while it is set; null in a text mode.
  std::shared_ptr<GraphicsPicture> graphics;
  // The ROM 8x16 font as the display draws it, 16 bytes a glyph with bit 7
  // the leftmost dot, for a program that draws text into the frame buffer:
  // loaded once through `load_rom_font`, which the host sets.
  std::function<bool(RomFont*)> load_rom_font;
  std::shared_ptr<const RomFont> rom_font;
  bool rom_font_tried = false;
  // Set by the thumbnail maker's ready signal, from its threads; declared
  // before `thumbnails` so that it outlives them.
  std::atomic<bool> thumbnails_ready{false};
  std::mutex thumbnails_mutex;
  std::condition_variable thumbnails_signalled;
  bool thumbnail_signal_set = false;
  // The pictures asked for and not yet taken, for a back-end that waits
  // for them all.
  std::set<uint64_t> thumbnails_outstanding;
  // Pictures of pieces for the gallery, made by the host; none when the
  // host has no thumbnail maker.
  std::unique_ptr<ThumbnailService> thumbnails;

 private:
  Backend* backend_ = nullptr;
  std::vector<uint8_t> host_bytes_;
  // The graphics picture latched last, handed out again while the frame
  // buffer holds the same pixels.
  mutable std::shared_ptr<const GraphicsPicture> latched_graphics_;
  bool delivering_ = false;  // a routine on vector 9 is running
  uint64_t delivered_ = 0;   // bytes passed to vector 9 so far
};

// The maps A and B that a character map select value names.
constexpr int character_map_a(uint8_t select) {
  return (select >> 2 & 3) | (select >> 3 & 4);
}
constexpr int character_map_b(uint8_t select) {
  return (select & 3) | (select >> 2 & 4);
}

// The standard text-mode tables a mode set loads.
void load_standard_geometry(Crtc& crtc);
void load_standard_dac(Dac& dac);
void load_standard_attributes(AttributeController& attr);

// The CRTC cursor shapes of _setcursortype, for 16-line cells.
constexpr uint8_t kCursorHidden = 0x20;  // CRTC 0Ah bit 5
constexpr uint8_t kNormalCursorStart = 14, kNormalCursorEnd = 15;

}  // namespace pc
