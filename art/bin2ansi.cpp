// bin2ansi: the file side of the ANSI decoder. One open, one read of the
// whole file, one close; then the bytes are decoded in memory.
#include <algorithm>
#include <cstdint>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "platform/pc.h"

namespace art {

void bin2ansi(const char* fn) {
  if (fn == nullptr || bin == nullptr) return;
  // Read-only; the file mode comes from _fmode, which the program sets to
  // untranslated at start-up.
  const int handle = pc::open(fn, pc::O_READ_ONLY);
  if (handle < 0) return;
  const int64_t length = pc::filelength(handle);
  // Whatever length the file claims (it may be huge, growing or a device),
  // no more than the decoder takes is allocated or read. An empty file gets
  // no buffer.
  const size_t size =
      length > 0
          ? static_cast<size_t>(std::min<int64_t>(length, kClassicMaxBytes))
          : 0;
  uint8_t* temp = size > 0 ? static_cast<uint8_t*>(pc::malloc(size)) : nullptr;
  if (temp == nullptr) {
    pc::close(handle);
    return;
  }
  const int got = pc::read(handle, temp, static_cast<unsigned>(size));
  pc::close(handle);
  // A short read decodes the bytes that did arrive.
  if (got > 0) {
    const size_t count = std::min(static_cast<size_t>(got), size);
    switch (decoder_mode) {
      case DecoderMode::kClassic:
        decode_classic(temp, count, bin, &tottal_y, &ansi_state);
        break;
    }
  }
  pc::farfree(temp);
}

}  // namespace art
