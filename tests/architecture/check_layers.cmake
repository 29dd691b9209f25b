# Checks that every #include "..." between the project's folders follows the
# layers: host, program, the subsystems, platform; back-ends beneath the
# machine; the program layers reach the machine only through platform/pc.h
# (and the text mode's facts in platform/vga.h, the character set of its
# character generator in platform/cp437.h). The host's services (services/)
# stand beside the machine: platform and its back-ends include nothing of
# them, and they take from platform only the interfaces it offers them (the
# DOS file view's sources, the host's files for the back-ends) and its
# helpers for names and text. Run as
#   cmake -DSOURCE_DIR=... -P check_layers.cmake
# A folder may include itself and the folders listed for it, nothing else.
cmake_minimum_required(VERSION 3.25)

set(allowed_platform "")
set(allowed_platform/render platform)
set(allowed_platform/terminal platform)
set(allowed_platform/headless platform platform/render)
set(allowed_platform/window platform platform/render)
set(allowed_platform/web platform platform/render platform/headless)
set(allowed_art platform)
set(allowed_palette platform)
set(allowed_catalogue art platform)
set(allowed_menu catalogue art platform)
set(allowed_display palette platform)
set(allowed_program menu catalogue art display palette platform)
set(allowed_services platform)
set(allowed_collection art platform services)
set(allowed_host program collection menu catalogue art display palette
    services platform platform/render platform/headless platform/window
    platform/terminal platform/web)
set(program_layers art palette catalogue menu display program)
set(known platform platform/render platform/terminal platform/headless
    platform/window platform/web services ${program_layers} collection host)
# What services/ may take from platform.
set(platform_for_services
    "^platform/(dos_source|host_files|dos_names|cp437|printable|utf8)\\.h$")

# The folder a path belongs to: a back-end's own folder, or the top folder.
function(module_of path out)
  if(path MATCHES "^platform/(render|terminal|headless|window|web)/")
    set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([a-z_]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(failures "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(file IN LISTS files)
  module_of(${file} from)
  if(NOT from IN_LIST known)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    module_of(${header} to)
    if(NOT to IN_LIST known OR to STREQUAL from)
      continue()
    endif()
    if(NOT to IN_LIST allowed_${from})
      list(APPEND failures "${file} includes ${header}")
    elseif(from IN_LIST program_layers AND to STREQUAL "platform" AND
           NOT header MATCHES "^platform/(pc|vga|cp437)\\.h$")
      list(APPEND failures "${file} includes ${header}, not platform/pc.h")
    elseif(from STREQUAL "services" AND to STREQUAL "platform" AND
           NOT header MATCHES "${platform_for_services}")
      list(APPEND failures
           "${file} includes ${header}, not an interface platform offers")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
message(STATUS "every include follows the layers")
