# add_tree_program(NAME SOURCE)
#
# Builds the program NAME from its one source file. The source defines the
# record `programs::<NAME with '-' as '_'>`; the program's work goes into a
# library of its own so that tests, fuzzers and benchmarks can run it
# in-process, and the shared main() makes the executable.
function(add_tree_program name source)
  string(REPLACE "-" "_" symbol "${name}")
  set(lib "program_${symbol}")
  add_library(${lib} STATIC ${source})
  target_link_libraries(${lib} PUBLIC tree_toolkit PRIVATE tree_warnings)

  add_executable(${name} ${PROJECT_SOURCE_DIR}/toolkit/program_main.cpp)
  tree_name_program(${name} ${symbol})
  target_link_libraries(${name} PRIVATE ${lib} tree_warnings)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set_property(GLOBAL APPEND PROPERTY TREE_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY TREE_PROGRAM_LIBRARIES ${lib})
  set_property(GLOBAL APPEND_STRING PROPERTY TREE_PROGRAM_LINES "TREE_PROGRAM(${symbol}, \"${name}\")\n")
endfunction()

# tree_name_program(TARGET SYMBOL)
#
# Tells a source that serves every program (the main, a fuzz target) whose
# record `programs::SYMBOL` it runs.
function(tree_name_program target symbol)
  target_compile_definitions(${target} PRIVATE TREE_PROGRAM_RECORD=${symbol})
endfunction()

# Writes generated/program_list.inc, one TREE_PROGRAM(symbol, "name") line per
# program, which the test code expands into a table. Called once every
# program has been added; the file is rewritten only when it changes, so that
# a configure does not rebuild the tests for nothing.
function(tree_write_program_list)
  get_property(lines GLOBAL PROPERTY TREE_PROGRAM_LINES)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/program_list.inc CONTENT "${lines}")
endfunction()
