# The glyph table tool's sources, for the two builds that make it: the
# browser build's host tool (this folder's CMakeLists.txt) and the native
# build's built-in faces (platform/render). Set SOURCE_ROOT first.
set(glyph_table_sources
    ${SOURCE_ROOT}/tools/glyph_table/main.cpp
    ${SOURCE_ROOT}/platform/render/font.cpp
    ${SOURCE_ROOT}/platform/code_pages.cpp
    ${SOURCE_ROOT}/platform/cp437.cpp
    ${SOURCE_ROOT}/platform/printable.cpp
    ${SOURCE_ROOT}/platform/utf8.cpp
    ${SOURCE_ROOT}/services/font_file.cpp
    ${SOURCE_ROOT}/services/posix_file.cpp)
