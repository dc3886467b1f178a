# Configures this project from scratch three ways and checks the build type
# each one gets: a single-config generator given none builds Release and says
# so; one given a type, even None, keeps it; a multi-config generator (Ninja
# Multi-Config, where GENERATOR is Ninja) is given none. Only configures, with
# the tests and benchmarks off, so it takes a second or two.
#
#   cmake -D SOURCE=DIR -D WORK=DIR -D CXX=COMPILER -D GENERATOR=NAME -P default_build_type.cmake
foreach(variable SOURCE WORK CXX GENERATOR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "default_build_type.cmake needs -D ${variable}=...")
  endif()
endforeach()

# configure(NAME GENERATOR [ARGUMENTS...]): the standard output in ${NAME}_out
# and the cached build type in ${NAME}_type.
function(configure name generator)
  set(build ${WORK}/${name})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${generator} -DCMAKE_CXX_COMPILER=${CXX}
            -DBUILD_TESTING=OFF -DTREE_BUILD_BENCHMARKS=OFF ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the configure failed (${status}):\n${out}\n${err}")
  endif()
  file(STRINGS ${build}/CMakeCache.txt type REGEX "^CMAKE_BUILD_TYPE:")
  string(REGEX REPLACE "^[^=]*=" "" type "${type}")
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_type "${type}" PARENT_SCOPE)
  file(REMOVE_RECURSE ${build})
endfunction()

# The configure must not take a build type from the environment the test runs in.
unset(ENV{CMAKE_BUILD_TYPE})
set(failures "")

configure(unnamed "${GENERATOR}")
if(NOT unnamed_type STREQUAL "Release")
  string(APPEND failures "no build type named: the cache holds '${unnamed_type}', not Release\n")
endif()
if(NOT unnamed_out MATCHES "No build type was named: building Release")
  string(APPEND failures "no build type named: the configure does not say that it builds Release\n")
endif()

configure(none "${GENERATOR}" -DCMAKE_BUILD_TYPE=None)
if(NOT none_type STREQUAL "None" OR none_out MATCHES "building Release")
  string(APPEND failures "the build type None named: the cache holds '${none_type}'\n")
endif()

if(GENERATOR STREQUAL "Ninja")
  configure(multi "Ninja Multi-Config")
  if(NOT multi_type STREQUAL "" OR multi_out MATCHES "building Release")
    string(APPEND failures "a multi-config generator: the cache holds the build type '${multi_type}'\n")
  endif()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
