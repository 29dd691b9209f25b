# The VGA glyphs of the browser build: a small tool, built with the host's
# own compiler and FreeType, rasterises fonts-pc's two VGA faces exactly as
# the native renderer does and writes them out as a C++ table. No font data
# is kept in the sources.
include(ExternalProject)

find_file(PACKVIEW_VGA8_TTF Px_IBM_VGA8.ttf
          PATHS /usr/share/fonts/pc /usr/local/share/fonts/pc
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(PACKVIEW_VGA9_TTF Px_IBM_VGA9.ttf
          PATHS /usr/share/fonts/pc /usr/local/share/fonts/pc
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PACKVIEW_VGA8_TTF OR NOT PACKVIEW_VGA9_TTF)
  message(FATAL_ERROR "The browser build needs the VGA fonts of the Debian "
                      "package fonts-pc (tools/install-deps test).")
endif()

set(glyph_tool_dir ${PROJECT_BINARY_DIR}/glyph_table_tool)
set(glyph_tool ${glyph_tool_dir}/glyph_table)
ExternalProject_Add(glyph_table_tool
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/glyph_table
  BINARY_DIR ${glyph_tool_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
             -DPACKVIEW_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${glyph_tool})

set(PACKVIEW_GLYPH_TABLE ${PROJECT_BINARY_DIR}/generated/vga_glyphs.cpp)
add_custom_command(
  OUTPUT ${PACKVIEW_GLYPH_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${glyph_tool} ${PACKVIEW_VGA8_TTF} ${PACKVIEW_VGA9_TTF}
          ${PACKVIEW_GLYPH_TABLE}
  DEPENDS glyph_table_tool ${PACKVIEW_VGA8_TTF} ${PACKVIEW_VGA9_TTF}
  COMMENT "Rasterising the VGA glyphs"
  VERBATIM)
