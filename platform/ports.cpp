// The I/O ports of the emulated PC: the VGA's CRT controller, DAC,
// attribute controller and input status register, and the keyboard
// controller's data port; and the interrupt vector table.
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr uint8_t kRetraceAndBlank = kRetraceBit | 0x01;  // bit 0: no display
// Also returned for CRTC and sequencer indexes that have no register here; an attribute register
// that is not kept reads as 0 instead.
constexpr uint8_t kOpenBus = 0xFF;

// Three reads deliver one entry's components, then the index steps on, so a program sets the read
// index once and reads entry after entry.
uint8_t read_dac(Dac& dac) {
  const uint8_t v = dac.rgb[dac.read_index][dac.read_component];
  if (++dac.read_component == 3) {
    dac.read_component = 0;
    ++dac.read_index;
  }
  return v;
}

// Has its own index and component count, so writing does not disturb a read sequence. The mask
// keeps the DAC's six bits a component: 0xFF is stored as 0x3F.
void write_dac(Dac& dac, uint8_t value) {
  dac.rgb[dac.write_index][dac.write_component] = value & 0x3F;
  if (++dac.write_component == 3) {
    dac.write_component = 0;
    ++dac.write_index;
  }
}

// One port takes index and data in turn, and expect_data tells which comes next. A program reads
// input status 1 first to be sure its next byte counts as an index.
void write_attribute(AttributeController& attr, uint8_t value) {
  if (!attr.expect_data) {
    attr.index = value & 0x3F;  // bit 5: palette address source
    attr.expect_data = true;
    return;
  }
  // Bit 5 stays in the stored index but has no part in choosing the register: index 0x23 selects
  // palette entry 3.
  const uint8_t reg = attr.index & 0x1F;
  if (reg < 16) {
    attr.palette[reg] = value & 0x3F;
  } else if (reg == attribute::kModeControl) {
    attr.mode_control = value;
  }
  // The turn passes even when the register is not kept; otherwise the next index would be taken as
  // data.
  attr.expect_data = false;
}

uint8_t read_attribute(const AttributeController& attr) {
  const uint8_t reg = attr.index & 0x1F;
  if (reg < 16) return attr.palette[reg];
  if (reg == attribute::kModeControl) return attr.mode_control;
  return 0;
}

}  // namespace

uint8_t inportb(uint16_t port) {
  Machine& m = Machine::current();
  switch (port) {
    case kKeyboardData:
      return m.kbd.data_port;
    case kInputStatus1:
      // As on a VGA, the read also resets the attribute flip-flop.
      m.attr.expect_data = false;
      // Must come before in_retrace is tested, so that the status returned includes whatever the
      // call changes.
      m.advance_retrace_edge();
      return m.in_retrace ? kRetraceAndBlank : 0;
    case kCrtcIndex:
      return m.crtc.index;
    case kCrtcData:
      return m.crtc.index < m.crtc.regs.size() ? m.crtc.regs[m.crtc.index]
                                               : kOpenBus;
    case kSequencerIndex:
      return m.seq.index;
    case kSequencerData:
      switch (m.seq.index) {
        case sequencer::kReset:
          return m.seq.reset;
        case sequencer::kClockingMode:
          return m.seq.clocking_mode;
        case sequencer::kCharacterMapSelect:
          return m.seq.character_map_select;
        default:
          return kOpenBus;
      }
    case kMiscOutputRead:
      return m.misc_output;
    case kSpeakerPort:
      return m.speaker.control;
    case kDacWriteIndex:
      return m.dac.write_index;
    case kDacData:
      return read_dac(m.dac);
    case kAttrIndexData:
      return m.attr.index;
    case kAttrDataRead:
      return read_attribute(m.attr);
    default:
      return kOpenBus;
  }
}

namespace {

void write_port(Machine& m, uint16_t port, uint8_t value) {
  switch (port) {
    case kCrtcIndex:
      m.crtc.index = value & 0x1F;
      break;
    case kCrtcData:
      if (m.crtc.index < m.crtc.regs.size()) m.crtc.regs[m.crtc.index] = value;
      break;
    case kSequencerIndex:
      m.seq.index = value & 0x07;
      break;
    case kSequencerData:
      if (m.seq.index == sequencer::kReset) {
        m.seq.reset = value & 0x03;
      } else if (m.seq.index == sequencer::kClockingMode) {
        m.seq.clocking_mode = value & 0x3D;
      } else if (m.seq.index == sequencer::kCharacterMapSelect) {
        m.seq.character_map_select = value & 0x3F;
      }
      break;
    case kMiscOutputWrite:
      m.misc_output = value & 0xEF;
      break;
    case kPitCommand:
      // Channel 2 only; any command for it starts a new divisor.
      if ((value & 0xC0) == 0x80) m.speaker.high_next = false;
      break;
    case kPitChannel2:
      // Low byte first, then high: 0xA9 followed by 0x04 gives 0x04A9, which is 1193. Between the
      // two writes the divisor holds the new low byte and the old high one.
      m.speaker.divisor = static_cast<uint16_t>(
          m.speaker.high_next ? (m.speaker.divisor & 0x00FF) | value << 8
                              : (m.speaker.divisor & 0xFF00) | value);
      m.speaker.high_next = !m.speaker.high_next;
      break;
    case kSpeakerPort:
      m.speaker.control = value;
      break;
    case kDacWriteIndex:
      m.dac.write_index = value;
      // Starts at the first component even if an earlier triple was left unfinished.
      m.dac.write_component = 0;
      break;
    case kDacReadIndex:
      m.dac.read_index = value;
      m.dac.read_component = 0;
      break;
    case kDacData:
      write_dac(m.dac, value);
      break;
    case kAttrIndexData:
      write_attribute(m.attr, value);
      break;
    default:
      // The keyboard's command port, the interrupt controller's
      // end-of-interrupt and the rest need nothing here.
      break;
  }
}

}  // namespace

void outportb(uint16_t port, uint8_t value) {
  Machine& m = Machine::current();
  if (m.port_trace) m.port_trace->push_back({port, value, false});
  write_port(m, port, value);
}

// A word goes out as two byte writes, low byte first: 0x200A at the CRTC index port sends index
// 0x0A, then 0x20 as its data. Calling write_port() rather than outportb() keeps the trace at one
// entry a call.
void outport(uint16_t port, uint16_t value) {
  Machine& m = Machine::current();
  if (m.port_trace) m.port_trace->push_back({port, value, true});
  write_port(m, port, static_cast<uint8_t>(value & 0xFF));
  write_port(m, static_cast<uint16_t>(port + 1),
             static_cast<uint8_t>(value >> 8));
}

// Vectors other than the keyboard's read as null, and setvect() ignores them, so saving and
// restoring one has no effect.
InterruptRoutine getvect(int intno) {
  return intno == kKeyboardInterrupt ? Machine::current().vector9 : nullptr;
}

void setvect(int intno, InterruptRoutine routine) {
  // Only the keyboard's vector has hardware behind it.
  if (intno == kKeyboardInterrupt) Machine::current().vector9 = routine;
}

}  // namespace pc
