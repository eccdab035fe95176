# SPDX-License-Identifier: GPL-3.0-or-later
# The folders of src/ are layers: a file may include from its own folder and from
# the folders its layer is allowed to use, nothing else (no arrow up, no arrow
# across), so every layer builds and is tested on what lies below it alone.
#
# Run as: cmake -DSOURCE_DIR=<project> -P layers.cmake

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# "folder: the folders it may include from". Bottom to top.
set(allowed
    "engine:"
    "engine/view: engine"
    "base:"
    "commands: base"
    # Text operations stand on Qt Core alone.
    "text:"
    "styled: base commands text engine engine/view"
    # The undo framework knows the field it records, nothing of the windows above.
    "undo: base commands styled"
    "tools: base commands text styled"
    "editor: base commands text styled undo tools engine engine/view"
    "app: base commands text styled undo tools editor engine engine/view"
)
# Single includes allowed besides, as "folder|included file", each with the reason.
set(allowed_files
    # One inline helper for memory advice, shared by the file reader and the text storage.
    "text|engine/LargePages.h"
    # Replace builds its new text on a worker from a snapshot of the field's text.
    "tools|engine/TextRebuild.h"
)

function(folder_of path out)
  if(path MATCHES "^engine/view/")
    set(${out} "engine/view" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(known "")
foreach(entry IN LISTS allowed)
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${entry}")
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  string(REPLACE " " ";" uses "${uses}")
  set(uses_${folder} ${uses})
  list(APPEND known ${folder})
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
list(SORT sources)
set(found "")
foreach(file ${sources})
  folder_of("${file}" from)
  list(FIND known "${from}" index)
  if(index EQUAL -1)
    string(APPEND found "  src/${file}: the folder ${from} is in no layer; add it to the table in tests/layers.cmake\n")
    continue()
  endif()
  file(READ ${SOURCE_DIR}/src/${file} text)
  if(NOT text MATCHES "#[ \t]*include[ \t]*\"[^\"]*/")
    continue()
  endif()
  # One list item per line; characters that mean something to a list are masked.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    folder_of("${included}" to)
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    list(FIND uses_${from} "${to}" index)
    list(FIND allowed_files "${from}|${included}" excused)
    if(index EQUAL -1 AND excused EQUAL -1)
      string(APPEND found "  src/${file}:${number}: ${from} -> ${to} (#include \"${included}\")\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Includes between the folders of src/ that the layers do not allow "
                      "(tests/layers.cmake lists the allowed ones); move the code down, or "
                      "let the layer above hand it in:\n${found}")
endif()
message(STATUS "Every include between folders of src/ goes down a layer.")
