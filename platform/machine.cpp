#include "platform/machine.h"

#include <algorithm>

namespace pc {

namespace {

// The machine that answers when no back-end has made one current: a PC just
// switched on, so a stray call never reaches through a null pointer.
Machine power_on_machine;
Machine* current_machine = &power_on_machine;

// Clears the delivery flag however the routines on vector 9 leave.
class DeliveryGuard {
 public:
  explicit DeliveryGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~DeliveryGuard() { flag_ = false; }
  DeliveryGuard(const DeliveryGuard&) = delete;
  DeliveryGuard& operator=(const DeliveryGuard&) = delete;

 private:
  bool& flag_;
};

// Whether any attribute byte of cells laid out as (character, attribute)
// has bit 7 set.
template <typename Cells>
bool any_blink_bit(const Cells& cells) {
  for (size_t i = 1; i < cells.size(); i += 2) {
    if (cells[i] & 0x80) return true;
  }
  return false;
}

// The largest number of retraces one skip sleeps through: a minute's worth
// keeps the arithmetic on times small.
constexpr uint64_t kMostSkipped = 60 * kRefreshHz;

}  // namespace

uint64_t next_picture_change(const Frame& frame) {
  if (frame.graphics) return 0;  // no cursor, no blinking
  uint64_t next = 0;
  auto take = [&](uint64_t edge) {
    if (next == 0 || edge < next) next = edge;
  };
  if (frame.cursor_visible) take((frame.number | 7) + 1);
  if (frame.blink_enabled &&
      (any_blink_bit(frame.cells) || any_blink_bit(frame.more) ||
       any_blink_bit(frame.wide)))
    take((frame.number | 15) + 1);
  return next;
}

uint8_t* txtscr = power_on_machine.text.data();

Machine::Machine() {
  // What the video BIOS leaves after its mode 3 set at power-on.
  for (size_t i = 0; i < text.size(); i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
  load_standard_geometry(crtc);
  crtc.regs[crtc::kMaxScanLine] = kStandardMaxScanLine;
  crtc.regs[crtc::kCursorStart] = kNormalCursorStart;
  crtc.regs[crtc::kCursorEnd] = kNormalCursorEnd;
  load_standard_dac(dac);
  load_standard_attributes(attr);
  vector9 = &Machine::bios_keyboard_routine;
}

Machine::Machine(Backend* backend) : Machine() { backend_ = backend; }

Machine& Machine::current() { return *current_machine; }

void Machine::make_current(Machine* machine) {
  current_machine = machine != nullptr ? machine : &power_on_machine;
  txtscr = current_machine->text.data();
}

void Machine::queue_host_bytes(const std::vector<uint8_t>& bytes) {
  host_bytes_.insert(host_bytes_.end(), bytes.begin(), bytes.end());
}

void Machine::deliver_host_bytes() {
  // A routine on vector 9 that makes a platform call must not be entered
  // again from inside it; the bytes wait for the outer delivery.
  if (delivering_) return;
  DeliveryGuard guard(delivering_);
  // A live keyboard's burst (text pasted or sent at once) waits while the
  // key queue is full, for the retrace edges after the program has read
  // some, so that every key reaches it in order; a key script's keys are
  // timed already and overflow as typing ahead does.
  const bool live =
      backend_ != nullptr && backend_->key_source() == KeySource::kLive;
  size_t done = 0;
  try {
    // The routines may queue more bytes while they run: index, not iterate.
    while (done < host_bytes_.size()) {
      if (live &&
          (kbd.tail + 1) % static_cast<int>(kbd.queue.size()) == kbd.head)
        break;
      kbd.data_port = host_bytes_[done++];
      ++delivered_;
      if (vector9 != nullptr) vector9();
    }
  } catch (...) {
    host_bytes_.erase(host_bytes_.begin(),
                      host_bytes_.begin() + static_cast<std::ptrdiff_t>(done));
    throw;
  }
  host_bytes_.erase(host_bytes_.begin(),
                    host_bytes_.begin() + static_cast<std::ptrdiff_t>(done));
}

void Machine::poll_host_bytes() {
  if (backend_ != nullptr) {
    backend_->poll(host_bytes_);
    if (backend_->key_source() == KeySource::kLive) return;
  }
  deliver_host_bytes();
}

void Machine::advance_retrace_edge() {
  if (backend_ == nullptr) {
    // No clock to sleep on: the edges simply follow one another.
    in_retrace = !in_retrace;
    if (in_retrace) ++frames;
    return;
  }
  if (!in_retrace) {
    backend_->wait_retrace_start(host_bytes_);
    in_retrace = true;
    ++frames;
    // The frame is latched as the retrace begins; keys that came with it
    // are taken after, so they show from the next frame on.
    backend_->show(latch_frame());
  } else {
    backend_->wait_retrace_end(host_bytes_);
    in_retrace = false;
  }
  deliver_host_bytes();
}

bool Machine::wait_for_keys(bool shown) {
  const uint64_t delivered = delivered_;
  uint64_t began = 0;
  if (shown && backend_ != nullptr && backend_->skips_retraces()) {
    // Nothing but the routines on vector 9 runs until a key comes, and they
    // run only when bytes come: the retraces before the next change of the
    // picture would all show the one shown last.
    const uint64_t change = next_picture_change(latch_frame());
    const uint64_t first = frames + 1;
    const uint64_t most = first + kMostSkipped - 1;
    const uint64_t last = change == 0 ? most : std::min(change, most);
    began = backend_->skip_retraces(first, last, host_bytes_);
  }
  if (began == 0) {
    advance_retrace_edge();
  } else {
    frames += began;
    in_retrace = true;
    backend_->show(latch_frame());
    deliver_host_bytes();
  }
  return (shown || in_retrace) && delivered_ == delivered;
}

Frame Machine::latch_frame() const {
  Frame f;
  f.number = frames;
  f.start = static_cast<uint16_t>(crtc.regs[crtc::kStartAddressHigh] << 8 |
                                  crtc.regs[crtc::kStartAddressLow]);
  f.scan = crtc.regs[crtc::kPresetRowScan] & 0x1F;
  f.columns = static_cast<uint16_t>(screen_columns());
  f.scan_lines = static_cast<uint16_t>(screen_scan_lines());
  const size_t columns = f.columns;
  // Rows closer than the columns shown would overlap: the offset counts
  // only when it gives at least that.
  const uint8_t offset = crtc.regs[crtc::kOffset];
  f.pitch = static_cast<uint16_t>(std::max<size_t>(columns, 2u * offset));
  f.cell_height =
      static_cast<uint8_t>((crtc.regs[crtc::kMaxScanLine] & 0x1F) + 1);
  const int rows = frame_rows(f.cell_height, f.scan_lines);
  if (columns != kScreenColumns) f.cells.resize(kFrameRows * f.row_bytes());
  f.more.resize(static_cast<size_t>(rows - kFrameRows) * f.row_bytes());
  // The display's address counter wraps around text memory.
  auto copy_row = [this](size_t cell, size_t cells, uint8_t* to) {
    const size_t from = 2 * cell % text.size();
    const size_t first = std::min(2 * cells, text.size() - from);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), first, to);
    for (size_t i = first; i < 2 * cells; ++i)
      to[i] = text[(from + i) % text.size()];
  };
  if (f.pitch == columns) {
    for (int r = 0; r < rows; ++r)
      copy_row(static_cast<size_t>(f.start) + columns * r, columns,
               f.row_cells(r));
  } else {
    f.column = static_cast<uint16_t>(f.start % f.pitch);
    f.wide.resize(static_cast<size_t>(rows) * f.pitch * 2);
    for (int r = 0; r < rows; ++r) {
      const size_t row = static_cast<size_t>(f.start) + size_t{f.pitch} * r;
      copy_row(row, columns, f.row_cells(r));
      copy_row(row - f.column, f.pitch,
               f.wide.data() + size_t{f.pitch} * 2 * r);
    }
  }
  for (int i = 0; i < 16; ++i) f.colours[i] = dac.rgb[attr.palette[i] & 0x3F];

  const int location = crtc.regs[crtc::kCursorLocationHigh] << 8 |
                       crtc.regs[crtc::kCursorLocationLow];
  const int relative = location - f.start;
  f.cursor_start = crtc.regs[crtc::kCursorStart] & 0x1F;
  f.cursor_end = crtc.regs[crtc::kCursorEnd] & 0x1F;
  f.cursor_visible = (crtc.regs[crtc::kCursorStart] & kCursorHidden) == 0 &&
                     relative >= 0 && relative < rows * f.pitch &&
                     relative % f.pitch < f.columns;
  if (f.cursor_visible) {
    f.cursor_col = relative % f.pitch;
    f.cursor_row = relative / f.pitch;
  }
  f.blink_enabled = (attr.mode_control & attribute::kBlinkEnable) != 0;
  f.fonts = fonts;
  f.map_a = static_cast<uint8_t>(character_map_a(seq.character_map_select));
  f.map_b = static_cast<uint8_t>(character_map_b(seq.character_map_select));
  f.dot_width = (seq.clocking_mode & sequencer::kEightDots) != 0 ? 8 : 9;
  f.stretched = display_stretched;
  f.tone = speaker.tone();
  if (plane.active()) {
    // The same cells as the text, wrapping around text memory alike.
    const size_t from = static_cast<size_t>(f.start) * 2 % text.size();
    const size_t cells = static_cast<size_t>(rows) * columns;
    f.plane.fore.resize(cells);
    f.plane.back.resize(cells);
    for (size_t i = 0; i < cells; ++i) {
      const size_t at = (from / 2 + i) % plane.fore.size();
      f.plane.fore[i] = plane.fore[at];
      f.plane.back[i] = plane.back[at];
    }
  }
  if (graphics) {
    // The frame buffer as it is now: the last copy again while nothing in
    // it changed, so that an idle gallery costs a comparison a frame.
    if (!latched_graphics_ || !(*latched_graphics_ == *graphics))
      latched_graphics_ = std::make_shared<const GraphicsPicture>(*graphics);
    f.graphics = latched_graphics_;
    f.cursor_visible = false;
  }
  return f;
}

FinalState Machine::final_state(int status) const {
  FinalState s;
  s.status = status;
  s.cursor_col = cursor_col + 1;
  s.cursor_row = cursor_row + 1;
  s.cursor_visible = (crtc.regs[crtc::kCursorStart] & kCursorHidden) == 0;
  std::copy_n(text.begin(), s.cells.size(), s.cells.begin());
  return s;
}

int Machine::screen_columns() const {
  return std::clamp(crtc.regs[crtc::kHorizontalDisplayEnd] + 1, kScreenColumns,
                    kMostTextColumns);
}

int Machine::screen_scan_lines() const {
  const uint8_t overflow = crtc.regs[crtc::kOverflow];
  const int end = crtc.regs[crtc::kVerticalDisplayEnd] |
                  (overflow >> 1 & 1) << 8 | (overflow >> 6 & 1) << 9 |
                  (crtc.regs[crtc::kExtendedOverflow] & 1) << 10;
  return std::clamp(end + 1, kScanLines, kMostTextRows * kCellLines);
}

void Machine::place_cursor(int col, int row) {
  cursor_col = col;
  cursor_row = row;
  const int location = row * screen_columns() + col;
  crtc.regs[crtc::kCursorLocationHigh] = static_cast<uint8_t>(location >> 8);
  crtc.regs[crtc::kCursorLocationLow] = static_cast<uint8_t>(location);
}

void load_standard_geometry(Crtc& crtc) {
  crtc.regs[crtc::kHorizontalDisplayEnd] = crtc::kStandardHorizontalDisplayEnd;
  crtc.regs[crtc::kOverflow] = crtc::kStandardOverflow;
  crtc.regs[crtc::kVerticalDisplayEnd] = crtc::kStandardVerticalDisplayEnd;
  crtc.regs[crtc::kExtendedOverflow] = 0;
}

void load_standard_dac(Dac& dac) {
  for (int i = 0; i < 256; ++i) dac.rgb[i] = standard_dac_colour(i);
  dac.write_index = dac.read_index = 0;
  dac.write_component = dac.read_component = 0;
}

void load_standard_attributes(AttributeController& attr) {
  attr.palette = kStandardAttributePalette;
  attr.mode_control = kStandardModeControl;
  attr.index = 0;
  attr.expect_data = false;
}

}  // namespace pc
