# Configures this project as bench/compare_to_start.py configures the trees it
# times, for the current tree (benchmark tools on) and the start (off), and
# checks that CMake reads every variable the script sets: one the project does
# not read sets nothing and earns a warning. Only configures, so it takes a few
# seconds.
#
#   cmake -D SOURCE=DIR -D WORK=DIR -D PYTHON=INTERPRETER -P compare_configure.cmake
foreach(variable SOURCE WORK PYTHON)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "compare_configure.cmake needs -D ${variable}=...")
  endif()
endforeach()

set(failures "")
foreach(benchmarks ON OFF)
  set(build ${WORK}/benchmarks-${benchmarks})
  file(REMOVE_RECURSE ${build})
  # The script's own configure command, one argument a line.
  execute_process(
    COMMAND ${PYTHON} -c "import sys; sys.path.insert(0, sys.argv[1]); import compare_to_start as c; \
print('\\n'.join(c.configure_command(sys.argv[2], sys.argv[3], {'TREE_BUILD_BENCHMARKS': sys.argv[4]})))"
            ${SOURCE}/bench ${SOURCE} ${build} ${benchmarks}
    RESULT_VARIABLE status OUTPUT_VARIABLE command ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compare_to_start.py gives no configure command (${status}):\n${err}")
  endif()
  string(REPLACE "\n" ";" command "${command}")
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(APPEND failures "benchmark tools ${benchmarks}: the configure failed (${status}):\n${err}\n")
  elseif(err MATCHES "not used by the project")
    string(APPEND failures "benchmark tools ${benchmarks}: the script sets what the project does not read:\n${err}\n")
  endif()
  file(REMOVE_RECURSE ${build})
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
