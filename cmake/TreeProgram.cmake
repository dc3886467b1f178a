# add_tree_program(NAME SOURCE [DRAWS_SEARCH_TREE])
#
# Builds the program NAME from its one source file. The source defines the
# record `programs::<NAME with '-' as '_'>`; the program's work goes into a
# library of its own so that tests, fuzzers and benchmarks can run it
# in-process, and the shared main() makes the executable.
#
# Where the tests or the fuzz targets are built, the source is compiled once
# more with the test hooks (toolkit/fast/test_hooks.h) into <library>_hooked, which
# they link in place of the program's own library: the program is built as it
# always is.
#
# DRAWS_SEARCH_TREE marks a program that draws a plain search tree: a sorted
# list makes that tree a chain, whose drawing grows with the square of the
# list's length, so the benchmark scripts give such a program sorted input
# only at small sizes.
function(add_tree_program name source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "DRAWS_SEARCH_TREE" "" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_tree_program(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  string(REPLACE "-" "_" symbol "${name}")
  set(lib "program_${symbol}")
  add_library(${lib} STATIC ${source})
  target_link_libraries(${lib} PUBLIC tree_toolkit PRIVATE tree_warnings)

  add_executable(${name} ${PROJECT_SOURCE_DIR}/toolkit/run/program_main.cpp)
  tree_name_program(${name} ${symbol})
  target_link_libraries(${name} PRIVATE ${lib} tree_warnings)
  if(TREE_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()

  set_property(GLOBAL APPEND PROPERTY TREE_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY TREE_PROGRAM_LIBRARIES ${lib})
  if(tree_tests OR TREE_FUZZ)
    add_library(${lib}_hooked STATIC ${source})
    target_link_libraries(${lib}_hooked PUBLIC tree_toolkit_hooked PRIVATE tree_warnings)
    set_property(GLOBAL APPEND PROPERTY TREE_HOOKED_PROGRAM_LIBRARIES ${lib}_hooked)
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY TREE_PROGRAM_LINES "TREE_PROGRAM(${symbol}, \"${name}\")\n")
  if(arg_DRAWS_SEARCH_TREE)
    set_property(GLOBAL APPEND PROPERTY TREE_SEARCH_TREE_DRAWINGS ${name})
  endif()
endfunction()

# tree_name_program(TARGET SYMBOL)
#
# Tells a source that serves every program (the main, a fuzz target) whose
# record `programs::SYMBOL` it runs.
function(tree_name_program target symbol)
  target_compile_definitions(${target} PRIVATE TREE_PROGRAM_RECORD=${symbol})
endfunction()

# tree_write_program_list()
#
# Called once every program has been added. Writes, at configure time,
# generated/program_list.inc, one TREE_PROGRAM(symbol, "name") line per
# program, which C++ code expands into a table; the file is rewritten only
# when it changes, so that a configure does not rebuild the tests for nothing.
#
# At build time, the tool program_facts (cmake/program_facts.cpp), linked
# with every program, writes generated/programs.txt: per program its name and
# the list form and normal exit status of its record, and whether it draws a
# search tree. The manual pages and the benchmark scripts take these facts
# from there, so that each is written once, in the program's own file. The
# target `program_facts` makes the file.
function(tree_write_program_list)
  get_property(lines GLOBAL PROPERTY TREE_PROGRAM_LINES)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/program_list.inc CONTENT "${lines}")

  get_property(libraries GLOBAL PROPERTY TREE_PROGRAM_LIBRARIES)
  get_property(drawings GLOBAL PROPERTY TREE_SEARCH_TREE_DRAWINGS)
  add_executable(tree_program_facts ${PROJECT_SOURCE_DIR}/cmake/program_facts.cpp)
  target_include_directories(tree_program_facts PRIVATE ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(tree_program_facts PRIVATE ${libraries} tree_warnings)
  set_target_properties(tree_program_facts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
  set(facts ${PROJECT_BINARY_DIR}/generated/programs.txt)
  add_custom_command(OUTPUT ${facts}
    COMMAND tree_program_facts ${facts} ${drawings}
    DEPENDS tree_program_facts
    COMMENT "Listing the facts of every program"
    VERBATIM)
  add_custom_target(program_facts ALL DEPENDS ${facts})
  set_property(GLOBAL PROPERTY TREE_PROGRAM_FACTS ${facts})
endfunction()
