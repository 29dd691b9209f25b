# Writes the 4000-byte screen image INPUT as the C++ definition of menu::MENU
# into OUTPUT. Run with cmake -DINPUT=... -DOUTPUT=... -P embed_screen.cmake.
file(SIZE ${INPUT} size)
if(NOT size EQUAL 4000)
  message(FATAL_ERROR "${INPUT}: ${size} bytes, a screen image has 4000")
endif()
file(READ ${INPUT} hex HEX)
# One text row (80 cells, 160 bytes, 320 hex digits) per line.
set(rows "")
foreach(row RANGE 24)
  math(EXPR at "${row} * 320")
  string(SUBSTRING "${hex}" ${at} 320 digits)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${digits}")
  string(APPEND rows "    // row ${row}\n    ${line}\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from menu/menu_template.bin; edit that file, not this one.
#include \"menu/menu.h\"

namespace menu {

// clang-format off
const uint8_t MENU[kScreenBytes] = {
${rows}};
// clang-format on

}  // namespace menu
")
# Rewriting an unchanged file would rebuild the menu library for nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
