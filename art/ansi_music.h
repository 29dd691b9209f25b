// BBS ANSI music: the text after a music sequence (art/ansi_decoder.h, up
// to its 0x0E) in the language of BASIC's PLAY statement, as notes of the
// PC speaker timed in frames of the 70 a second.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace art {

// One note: `hz` (0 for a pause) for `frames` frames, then silence for
// `rest` frames (the articulation's gap).
struct MusicNote {
  int hz = 0;
  int frames = 0;
  int rest = 0;
  bool background = false;  // MB: the bytes go on arriving meanwhile
};

// What the music text leaves for the next: tempo, octave, note length,
// articulation and foreground or background, as PLAY keeps them.
struct MusicState {
  int tempo = 120;     // T32-T255: quarter notes a minute
  int octave = 4;      // O0-O6; octave 3 holds middle C, and A of it is 440 Hz
  int length = 4;      // L1-L64: a quarter note
  int on_eighths = 7;  // MN 7/8 of the note sounds, ML 8/8, MS 6/8
  bool background = false;  // MF (the default) or MB
};

// The notes of `text`: A-G with # or + (sharp) or - (flat), a length and
// dots; N0-N84 (0 a pause); P and R pauses with a length and dots; O, < and
// >; T; L; MN, ML, MS, MF, MB. Spaces and anything else are passed over; a
// number out of range leaves the setting as it was.
std::vector<MusicNote> parse_music(std::string_view text, MusicState& state);

}  // namespace art
