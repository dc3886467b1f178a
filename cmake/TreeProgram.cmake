# add_tree_program(NAME SOURCE)
#
# Builds the program NAME from its one source file. The source defines the
# record `programs::<NAME with '-' as '_'>`; the program's work goes into a
# library of its own so that tests, fuzzers and benchmarks can run it
# in-process, and a generated main() makes the executable.
function(add_tree_program name source)
  string(REPLACE "-" "_" symbol "${name}")
  set(lib "program_${symbol}")
  add_library(${lib} STATIC ${source})
  target_link_libraries(${lib} PUBLIC tree_toolkit PRIVATE tree_warnings)

  set(TREE_PROGRAM_SYMBOL ${symbol})
  configure_file(${PROJECT_SOURCE_DIR}/toolkit/program_main.cpp.in
                 ${CMAKE_BINARY_DIR}/generated/main_${symbol}.cpp @ONLY)
  add_executable(${name} ${CMAKE_BINARY_DIR}/generated/main_${symbol}.cpp)
  target_link_libraries(${name} PRIVATE ${lib} tree_warnings)
  install(TARGETS ${name} RUNTIME DESTINATION bin)

  set_property(GLOBAL APPEND PROPERTY TREE_PROGRAMS ${name})
endfunction()

# Writes generated/program_list.inc: one TREE_PROGRAM(symbol, "name") line per
# program, which the test and fuzz code expand into a table.
function(tree_write_program_list)
  get_property(names GLOBAL PROPERTY TREE_PROGRAMS)
  set(lines "")
  foreach(name IN LISTS names)
    string(REPLACE "-" "_" symbol "${name}")
    string(APPEND lines "TREE_PROGRAM(${symbol}, \"${name}\")\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/generated/program_list.inc.tmp "${lines}")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/generated/program_list.inc.tmp
       ${CMAKE_BINARY_DIR}/generated/program_list.inc ONLY_IF_DIFFERENT)
  set_property(GLOBAL PROPERTY TREE_PROGRAM_LIBRARIES "")
  foreach(name IN LISTS names)
    string(REPLACE "-" "_" symbol "${name}")
    set_property(GLOBAL APPEND PROPERTY TREE_PROGRAM_LIBRARIES program_${symbol})
  endforeach()
endfunction()
