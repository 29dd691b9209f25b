// The DOS code pages whose glyphs can stand in a VGA's character generator
// beside code page 437: what each puts in characters 0x80-0xFF. The lower
// half is the same in all of them.
#pragma once

namespace pc {

// The Unicode of characters 0x80-0xFF in `code_page` (0 where it defines
// none), or null when it is 437 or one whose glyphs are not available
// (720 and 864, Arabic, among them).
const char32_t* code_page_upper_half(int code_page);

}  // namespace pc
