# The tests of the WebAssembly build, run under Node (the preset's
# CMAKE_CROSSCOMPILING_EMULATOR): the core's unit tests, compiled by em++,
# and the frame logs of packview.js against the native build's.

# GoogleTest from the sources that Debian's libgtest-dev ships, built by em++
# like the rest: no threads in this build.
set(PACKVIEW_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the WebAssembly tests")
if(NOT EXISTS ${PACKVIEW_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not at "
                      "${PACKVIEW_GTEST_SOURCE} (libgtest-dev)")
endif()
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PACKVIEW_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)
include(GoogleTest)

# The folders whose tests need nothing that the browser build lacks: no
# child processes, no FreeType, no libpng. The files listed are left out
# whole.
set(wasm_unportable_tests
    services/zip_source_test.cpp        # libarchive
    services/zip_read_ahead_test.cpp    # the zip reader, with libdeflate
    services/archive_kinds_test.cpp     # libarchive
    services/collection_paths_test.cpp  # libarchive
    services/png_test.cpp               # libpng
    services/deflate_join_test.cpp      # zlib
    services/byte_budget_test.cpp       # threads that wait on each other
    services/work_share_test.cpp)       # threads that take each other's work
# Cases that need what Node's file system does not give a WebAssembly
# program: FIFOs (mkfifo makes an ordinary file), sockets, devices, hard
# links, names that are not UTF-8, permissions (the tests run as root here),
# and file sizes past 4 GiB (emscripten 3.1.6 keeps 32 bits of them).
set(wasm_unportable_cases
    ScanTest.OnlyOrdinaryFilesAreListed
    DosFilesTest.ListsOrdinaryFilesOnlySortedWithDosNames
    DosFilesTest.StrangeNamesArePlainData
    DosFilesTest.FilesSwappedAfterTheListingDoNotOpen
    DosFilesTest.UnreadableFileDoesNotOpen
    DosFilesTest.SparseFourGibibyteFileHasItsWholeLength
    PosixFile.WholeReadsAndWhyTheyFail
    OutputFileTest.AFifoWithAReaderIsWrittenInPlace
    OutputFileTest.TheSourceIsNeverOverwritten
    */Paths.RespectWhatIsThere/*
    # Zips, through libarchive.
    LongNames.EntersAndLeavesFoldersAndPacksWithinPacks
    LongNames.NamesAreUtf8AsTheHostOrTheFlagSays
    LongNames.WhatCannotBeEnteredOrOpenedSaysWhy
    LongNames.APackWithinAPackKeepsTheCaps
    LongNames.PacksWithinPacksHoldAtMostTheStacksBudget)
list(JOIN wasm_unportable_cases ":" wasm_filter)

function(packview_wasm_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(skip ${wasm_unportable_tests})
    list(FILTER sources EXCLUDE REGEX "/${skip}$")
  endforeach()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} test_build_paths
                                              gtest_main gmock)
  target_link_options(${name}_tests PRIVATE ${PACKVIEW_NODE_LINK_OPTIONS})
  target_compile_options(${name}_tests PRIVATE
    -include ${PROJECT_SOURCE_DIR}/tests/support/build_paths.h)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_FILTER "-${wasm_filter}"
    DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 LABELS wasm)
endfunction()

packview_wasm_tests(platform platform platform_headless test_support)
packview_wasm_tests(services services test_support)
packview_wasm_tests(platform/headless platform_headless test_support)
packview_wasm_tests(art art test_support)
packview_wasm_tests(catalogue catalogue test_support)
packview_wasm_tests(menu menu)
packview_wasm_tests(palette palette)
packview_wasm_tests(display display platform_headless services)
# The web page's tree of members, which only the browser build has.
packview_wasm_tests(platform/web platform_web)

# The same key scripts, the same pack: the same frames, byte for byte.
set(PACKVIEW_NATIVE_BINARY "" CACHE FILEPATH
    "The native build's packview, whose frame logs packview.js must match")
add_test(NAME wasm.frame_logs_match_native
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/web/frame_logs_match.sh
                 ${PACKVIEW_NATIVE_BINARY} $<TARGET_FILE:packview>
                 ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/frame_logs)
set_tests_properties(wasm.frame_logs_match_native PROPERTIES
                     TIMEOUT 600 LABELS wasm SKIP_RETURN_CODE 77)

# The page's zip reader and key map under Node, and the page in Chromium.
add_test(NAME wasm.page_scripts
         COMMAND node --test ${CMAKE_CURRENT_SOURCE_DIR}/web/zip_pack.test.mjs)
set_tests_properties(wasm.page_scripts PROPERTIES TIMEOUT 120 LABELS wasm)
add_test(NAME wasm.page_in_chromium
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/web/run_browser_test.sh
                 ${PROJECT_BINARY_DIR}/page ${PACKVIEW_NATIVE_BINARY})
set_tests_properties(wasm.page_in_chromium PROPERTIES
                     TIMEOUT 300 LABELS "wasm;browser" SKIP_RETURN_CODE 77
                     RUN_SERIAL ON)
