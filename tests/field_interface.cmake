# SPDX-License-Identifier: GPL-3.0-or-later
# Everything above the text field reaches it through StyledEditField's own
# interface, never through the Qt text classes it stands on today, so that the
# field can change what it stands on without touching anything above it.
# Only src/styled (the field) and src/engine (the text engine) may name them.
#
# Run as: cmake -DSOURCE_DIR=<project> -P field_interface.cmake

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(forbidden
    "QTextCursor|QTextDocument|QTextBlock|QTextFrame|QPlainTextEdit|QPlainTextDocumentLayout"
    "|(^|[^A-Za-z0-9_])(textCursor|document)\\(|cursorForPosition|cursorRect\\(|ensureCursorVisible"
    "|toPlainText|setPlainText|insertPlainText|moveCursor\\(|firstVisibleBlock|lineWrapMode|setLineWrapMode")
string(CONCAT forbidden ${forbidden})

# Files that may name them, each with the reason.
set(allowed_files
    # The text engine's own tests and bench cases drive its classes directly; its
    # TextView::document() is the engine's document, not Qt's.
    tests/tst_piecetree.cpp
    tests/tst_segmentedline.cpp
    tests/tst_textview.cpp
    bench/EngineBench.cpp
    bench/EngineBench.h
    bench/ViewBench.cpp
    bench/ViewBench.h
)
# Single lines that may, as "file|regular expression for the line".
set(allowed_lines
    # The menu's standard Clear for a focused Qt rich-text widget (QTextEdit), which
    # is not our field: the generic fallback any Qt text widget gets.
    "src/commands/MenuBar1.cpp|EditClear.*edit->textCursor\\(\\)\\.removeSelectedText\\(\\)"
)

file(GLOB_RECURSE candidates RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
     ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)

set(found "")
foreach(file ${candidates})
  if(file MATCHES "^src/(styled|engine)/")
    continue()
  endif()
  list(FIND allowed_files ${file} index)
  if(NOT index EQUAL -1)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${forbidden}")
  foreach(line IN LISTS lines)
    set(excused FALSE)
    foreach(rule IN LISTS allowed_lines)
      string(FIND "${rule}" "|" bar)
      string(SUBSTRING "${rule}" 0 ${bar} rule_file)
      math(EXPR after "${bar} + 1")
      string(SUBSTRING "${rule}" ${after} -1 rule_line)
      if(file STREQUAL rule_file AND line MATCHES "${rule_line}")
        set(excused TRUE)
      endif()
    endforeach()
    if(NOT excused)
      string(STRIP "${line}" line)
      string(APPEND found "  ${file}: ${line}\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Code above the text field reaches past its interface into Qt's "
                      "text classes; give StyledEditField a member for it instead:\n${found}")
endif()
message(STATUS "Everything above the text field uses its own interface.")
