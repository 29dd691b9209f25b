// Joining raw deflate streams compressed apart (in parallel, or a part at a
// time) into one: every part but the last has its final block made an
// ordinary one and is brought to a byte boundary with an empty stored block,
// as zlib's sync flush does, so the next part's blocks follow it.
#pragma once

#include <cstddef>
#include <string>

namespace pc::render {

// Turns the complete raw deflate stream `part` into a part that another
// stream may follow. False, with `part` unchanged, when it is not a complete
// deflate stream.
bool make_joinable(std::string* part);

// A complete raw deflate stream of `count` zero bytes (at least one): a
// literal zero, then copies of 258 bytes from one byte back, two bits each.
// Black rows of a picture cost a compressor time for every byte.
std::string deflate_zeros(size_t count);

}  // namespace pc::render
