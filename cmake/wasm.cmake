# The WebAssembly build (the wasm preset): the same sources through em++,
# without FreeType, libpng, libarchive, SDL2 and the terminal. Nothing here
# may use emscripten's ports: they download, and this build must work
# offline from the distribution's emscripten alone.

# Exceptions end the program from inside platform calls (pc::ProgramExit).
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# Every program on Node (packview.js, the test executables) sees the host's
# files as they are, so scripts, packs and logs need no copying.
set(PACKVIEW_NODE_LINK_OPTIONS -sNODERAWFS=1 -sENVIRONMENT=node
    -sEXIT_RUNTIME=1)

# Removes sources that a folder's glob picked up but this build cannot
# compile (they need libraries it has not got).
function(packview_drop_sources target)
  get_target_property(sources ${target} SOURCES)
  foreach(name ${ARGN})
    list(FILTER sources EXCLUDE REGEX "/${name}$")
  endforeach()
  set_target_properties(${target} PROPERTIES SOURCES "${sources}")
endfunction()
