cmake_minimum_required(VERSION 3.21)
# Checks the direction of the includes between the source folders; run with cmake -P as a test.
#   -DSOURCE_DIR=<src>          the source root the includes are relative to
#   -DPRIVATE_HEADERS=<a;b>     platform headers (relative to SOURCE_DIR) meant for the layer only
# The platform's folders depend one way: customize -> actionbars -> actions -> controls -> kernel
# -> core. The platform knows nothing of the program (app, ui) or of mail; the mail core uses of
# the platform only its Qt-Core-only core; nothing below the entry includes the entry.
set(ranks core kernel controls actions actionbars customize)
set(failures "")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[^\"]+\"")
  string(REGEX MATCH "^[^/]+" layer "${source}")
  set(folder "")
  if(layer STREQUAL "platform")
    string(REGEX REPLACE "^platform/([^/]+)/.*$" "\\1" folder "${source}")
    list(FIND ranks ${folder} own)
  endif()
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(target STREQUAL "app" AND NOT layer STREQUAL "app")
      list(APPEND failures "${source}: includes the entry (${header})")
    elseif(layer STREQUAL "platform" AND target MATCHES "^(ui|mail)$")
      list(APPEND failures "${source}: the platform includes the program (${header})")
    elseif(layer STREQUAL "mail" AND target STREQUAL "ui")
      list(APPEND failures "${source}: the mail core includes a window (${header})")
    elseif(layer STREQUAL "mail" AND target STREQUAL "platform"
           AND NOT header MATCHES "^platform/core/")
      list(APPEND failures "${source}: the mail core includes more than the platform's core (${header})")
    elseif(layer STREQUAL "platform" AND target STREQUAL "platform")
      string(REGEX REPLACE "^platform/([^/]+)/.*$" "\\1" used "${header}")
      list(FIND ranks ${used} rank)
      if(rank GREATER own)
        list(APPEND failures "${source}: ${folder} includes ${used} above it (${header})")
      endif()
    endif()
    if(header IN_LIST PRIVATE_HEADERS AND NOT layer STREQUAL "platform")
      list(APPEND failures "${source}: includes a header private to the platform (${header})")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes against the layering:\n  ${text}")
endif()
message(STATUS "Layering holds for ${SOURCE_DIR}")
