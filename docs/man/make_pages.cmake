# Makes the manual pages, at build time (cmake -P, from docs/man/CMakeLists.txt):
#
#   cmake -D FACTS=programs.txt -D TEMPLATES=docs/man -D OUTPUT=DIR
#         -D DATE=YYYY-MM-DD -D VERSION=X.Y.Z -P make_pages.cmake
#
# FACTS holds a line `NAME FORM STATUS DRAWS` per program (made by
# program_facts from the programs' records). For each program the page
# TEMPLATES/NAME.1.in gets its shared sections, filled in from the
# program's facts, and is written to OUTPUT/NAME.1, only where it changed.

foreach(variable FACTS TEMPLATES OUTPUT DATE VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_pages.cmake needs -D ${variable}=...")
  endif()
endforeach()

# What depends on the list form: what ends the list early with status 2, and
# an input that does so with the diagnostic it gives.
set(bad_word_or_range [=[held a word that cannot start a number (such as
.BR x ,
.B "\-\~4"
or a lone
.BR + ),
or a number outside the 32-bit range \-2147483648 to 2147483647.]=])
set(ends_early_counted "The input ended before the\n.IR n th\nvalue, or ${bad_word_or_range}")
set(bad_input_counted "4 5 7 x")
set(bad_message_counted [=[not a number: \(aqx\(aq (after 2 values)]=])

set(ends_early_zero "The input ended before the 0, or ${bad_word_or_range}")
set(bad_input_zero "3 5 x 0")
set(bad_message_zero [=[not a number: \(aqx\(aq (after 2 values)]=])

set(ends_early_zero-or-word [=[The input ended before a 0 or a word that is not a number, or held a
number outside the 32-bit range \-2147483648 to 2147483647.
(A word that is not a number ends the list as a 0 does, with status 0.)]=])
set(bad_input_zero-or-word "4 5000000000 0")
set(bad_message_zero-or-word [=[number out of range: 5000000000 (after 1 value)]=])

file(STRINGS ${FACTS} lines)
set(names "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([a-z0-9-]+) ([a-z-]+) ([0-9]+) (yes|no)$")
    message(FATAL_ERROR "${FACTS}: not a line 'NAME FORM STATUS DRAWS': '${line}'")
  endif()
  list(APPEND names ${CMAKE_MATCH_1})
  set(form_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  set(status_${CMAKE_MATCH_1} ${CMAKE_MATCH_3})
endforeach()

set(shared_parts SYNOPSIS OPTIONS EXIT_STATUS NOTES)
foreach(part IN LISTS shared_parts)
  string(TOLOWER "${part}" file)
  file(READ ${TEMPLATES}/shared/${file}.man.in shared_${part})
  # A trailing newline would leave an empty line in the page.
  string(REGEX REPLACE "\n$" "" shared_${part} "${shared_${part}}")
endforeach()

foreach(name IN LISTS names)
  set(form ${form_${name}})
  set(status ${status_${name}})
  if(NOT DEFINED ends_early_${form})
    message(FATAL_ERROR "make_pages.cmake: ${name} has a list form '${form}' that the pages do not describe")
  endif()

  # Roff needs every hyphen of the name escaped.
  string(REPLACE "-" "\\-" TREE_MAN_NAME "${name}")
  string(TOUPPER "${TREE_MAN_NAME}" upper)
  set(TREE_MAN_TITLE ".TH ${upper} 1 ${DATE} \"tree\\-programs ${VERSION}\" \"User Commands\"")
  set(TREE_MAN_STATUS ${status})
  if(status EQUAL 0)
    set(TREE_MAN_ALWAYS "")
  else()
    set(TREE_MAN_ALWAYS "\nA normal run always ends with status ${status}.")
  endif()
  set(TREE_MAN_ENDS_EARLY "${ends_early_${form}}")
  set(TREE_MAN_BAD_INPUT "${bad_input_${form}}")
  set(TREE_MAN_BAD_MESSAGE "${bad_message_${form}}")

  set(others ${names})
  list(REMOVE_ITEM others ${name})
  list(SORT others)
  set(TREE_MAN_SEE_ALSO ".SH \"SEE ALSO\"")
  foreach(other IN LISTS others)
    string(REPLACE "-" "\\-" other "${other}")
    string(APPEND TREE_MAN_SEE_ALSO "\n.BR \\%${other} (1),")
  endforeach()
  string(REGEX REPLACE ",$" "" TREE_MAN_SEE_ALSO "${TREE_MAN_SEE_ALSO}")

  foreach(part IN LISTS shared_parts)
    string(CONFIGURE "${shared_${part}}" TREE_MAN_${part} @ONLY)
  endforeach()
  configure_file(${TEMPLATES}/${name}.1.in ${OUTPUT}/${name}.1 @ONLY)
endforeach()
