# add_tree_program(NAME SOURCE)
#
# Builds the program NAME from its one source file. The source defines the
# program's record, `programs::TREE_PROGRAM_RECORD`: the compile definition
# names it `programs::<NAME with '-' as '_'>`, and the record's own name must
# be NAME (the build checks, see tree_write_program_list). Every other fact
# about the program is in the record. The program's work goes into a library
# of its own so that tests, fuzzers and benchmarks can run it in-process, and
# the shared main() makes the executable.
#
# Where the tests or the fuzz targets are built, the source is compiled once
# more with the test hooks (toolkit/fast/test_hooks.h) into <library>_hooked, which
# they link in place of the program's own library: the program is built as it
# always is.
function(add_tree_program name source)
  if(ARGC GREATER 2)
    message(FATAL_ERROR "add_tree_program(${name}): unknown arguments ${ARGN}")
  endif()
  string(REPLACE "-" "_" symbol "${name}")
  set(lib "program_${symbol}")
  add_library(${lib} STATIC ${source})
  target_link_libraries(${lib} PUBLIC tree_toolkit PRIVATE tree_warnings)
  tree_name_program(${lib} ${symbol})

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
    tree_name_program(${lib}_hooked ${symbol})
    set_property(GLOBAL APPEND PROPERTY TREE_HOOKED_PROGRAM_LIBRARIES ${lib}_hooked)
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY TREE_PROGRAM_LINES "TREE_PROGRAM(${symbol}, \"${name}\")\n")
endfunction()

# tree_name_program(TARGET SYMBOL)
#
# Gives the record of one program the name `programs::SYMBOL`, for the source
# that defines it and for a source that serves every program (the main, a
# fuzz target) and runs the record it is told.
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
# with every program, checks that each record's name is the program's name
# here and writes generated/programs.txt: per program its name and the list
# form, normal exit status and drawing of its record. The manual pages and
# the benchmark scripts take these facts from there, so that each is written
# once, in the program's own record. The target `program_facts` makes the
# file, and a build stops where a name disagrees.
function(tree_write_program_list)
  get_property(lines GLOBAL PROPERTY TREE_PROGRAM_LINES)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/program_list.inc CONTENT "${lines}")

  get_property(libraries GLOBAL PROPERTY TREE_PROGRAM_LIBRARIES)
  add_executable(tree_program_facts ${PROJECT_SOURCE_DIR}/cmake/program_facts.cpp)
  target_include_directories(tree_program_facts PRIVATE ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(tree_program_facts PRIVATE ${libraries} tree_warnings)
  set_target_properties(tree_program_facts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
  set(facts ${PROJECT_BINARY_DIR}/generated/programs.txt)
  add_custom_command(OUTPUT ${facts}
    COMMAND tree_program_facts ${facts}
    DEPENDS tree_program_facts
    COMMENT "Listing the facts of every program"
    VERBATIM)
  add_custom_target(program_facts ALL DEPENDS ${facts})
  set_property(GLOBAL PROPERTY TREE_PROGRAM_FACTS ${facts})
endfunction()
