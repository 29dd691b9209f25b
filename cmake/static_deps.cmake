# Start-up time: every shared library costs the dynamic loader a mapping,
# symbol lookups and relocations on each run, and libarchive alone brings a
# dozen (libxml2, ICU, nettle...), most of a millisecond or more. Where the
# system has a library's static archive, its imported target is linked from
# that instead, followed by what it needs; the linker takes only the objects
# used, and --as-needed drops shared libraries that nothing uses.
option(PACKVIEW_STATIC_DEPS
       "Link libarchive, FreeType, libpng and zlib from their static archives"
       ON)

# packview_prefer_static(TARGET NAME [NEEDED...]): TARGET from libNAME.a,
# needing the libraries NEEDED (by name: their archives where they exist,
# else the shared library, even one without its development link; a name
# written SHARED:NAME is always the shared library). Left as it is when one
# of them is missing.
function(packview_prefer_static target name)
  if(NOT PACKVIEW_STATIC_DEPS OR NOT TARGET ${target})
    return()
  endif()
  find_library(archive NAMES lib${name}.a NO_CACHE)
  if(NOT archive)
    return()
  endif()
  set(needed)
  foreach(dep ${ARGN})
    if(dep MATCHES "^SHARED:(.*)")
      find_library(dep_file NAMES ${CMAKE_MATCH_1} NO_CACHE)
    else()
      find_library(dep_file NAMES lib${dep}.a ${dep} lib${dep}.so.1 NO_CACHE)
    endif()
    if(NOT dep_file)
      return()
    endif()
    list(APPEND needed ${dep_file})
    unset(dep_file)
  endforeach()
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${archive}
    IMPORTED_LOCATION_RELEASE ${archive}
    IMPORTED_LOCATION_DEBUG ${archive}
    INTERFACE_LINK_LIBRARIES "${needed}")
endfunction()

if(PACKVIEW_STATIC_DEPS AND NOT EMSCRIPTEN)
  add_link_options(LINKER:--as-needed)
endif()

# Imported targets belong to the folder that found them: found here, at the
# top, the static ones serve every folder (the pack reader, the collection
# index, the tests), and no folder's own find_package brings the shared
# libraries back beside them.
if(NOT EMSCRIPTEN)
  find_package(LibArchive REQUIRED)
  # The pack reader needs no XML; what else of libarchive needs it (the
  # tests' pack writer) takes the shared libxml2, with its ICU.
  packview_prefer_static(LibArchive::LibArchive archive nettle acl lzma zstd
                         lz4 bz2 z SHARED:xml2)
  find_package(SQLite3 REQUIRED)
  packview_prefer_static(SQLite::SQLite3 sqlite3 SHARED:m)
  # giflib, for the animated GIF of a playback (host/export_gif.cpp).
  find_package(GIF REQUIRED)
  packview_prefer_static(GIF::GIF gif)
endif()
