# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page formats without a single warning from groff, with every
# warning turned on (-ww): a misspelt macro, a stray escape or a bad font change
# would otherwise show as garbage in `man vorlen` without anyone noticing.
#
# Run as: cmake -DPAGE=<project>/docs/vorlen.1 -P manpage.cmake

if(NOT PAGE)
  message(FATAL_ERROR "PAGE is not set")
endif()
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "no manual page at ${PAGE}")
endif()
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is missing (Debian's groff-base): the page cannot be checked")
endif()

execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${PAGE}"
                RESULT_VARIABLE status
                ERROR_VARIABLE warnings
                OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -Tutf8 -ww on ${PAGE} (status ${status}):\n${warnings}")
endif()

# The page must also say something: an empty file formats without a warning.
execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${PAGE}"
                OUTPUT_VARIABLE text ERROR_QUIET)
foreach(section "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "FILES")
  string(FIND "${text}" "${section}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${section} section")
  endif()
endforeach()
