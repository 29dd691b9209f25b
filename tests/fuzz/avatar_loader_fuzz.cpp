// Fuzz target: the loader of Avatar/0 files on arbitrary bytes.
#include "tests/fuzz/format_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::check_format(art::ArtKind::kAvatar, data, size);
  return 0;
}
