# Under CI=true every build treats warnings as errors, the sanitizer builds included, and the
# asan build checks float-to-integer conversions that overflow. Run with
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P ci_builds_test.cmake
# It runs scripts/build with a stand-in cmake that notes how it is called, and reads the presets
# the script picks.
cmake_minimum_required(VERSION 3.25)

file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON preset_count LENGTH "${presets}" configurePresets)

# The value of a cache variable in a configure preset, following its inherits; empty when unset.
function(preset_value preset variable out)
  math(EXPR last "${preset_count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${index} name)
    if(NOT name STREQUAL preset)
      continue()
    endif()
    string(JSON value ERROR_VARIABLE missing GET "${presets}" configurePresets ${index} cacheVariables ${variable})
    if(NOT missing)
      set(${out} "${value}" PARENT_SCOPE)
      return()
    endif()
    string(JSON parent ERROR_VARIABLE orphan GET "${presets}" configurePresets ${index} inherits)
    if(orphan)
      set(${out} "" PARENT_SCOPE)
    else()
      preset_value("${parent}" "${variable}" value)
      set(${out} "${value}" PARENT_SCOPE)
    endif()
    return()
  endforeach()
  message(FATAL_ERROR "no configure preset ${preset}")
endfunction()

# The stand-in cmake: it notes its arguments and does nothing else.
set(bin "${WORK_DIR}/bin")
file(MAKE_DIRECTORY "${bin}")
file(WRITE "${bin}/cmake" "#!/bin/sh\necho \"$*\" >> \"${WORK_DIR}/calls\"\n")
file(CHMOD "${bin}/cmake" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(failures 0)
# CI, KALEIDRA_PRESET ("-": unset), the preset expected, its folder, whether warnings are errors.
foreach(case
    "true;-;ci;build;ON"
    "true;asan;asan-ci;build-asan;ON"
    "true;tsan;tsan-ci;build-tsan;ON"
    "false;-;default;build;OFF"
    "false;asan;asan;build-asan;OFF"
    "false;tsan;tsan;build-tsan;OFF")
  list(GET case 0 ci)
  list(GET case 1 chosen)
  list(GET case 2 expected_preset)
  list(GET case 3 expected_folder)
  list(GET case 4 expected_werror)
  if(chosen STREQUAL "-")
    set(chosen "")
  endif()
  file(REMOVE "${WORK_DIR}/calls")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" "CI=${ci}" "KALEIDRA_PRESET=${chosen}"
      CMAKE_BUILD_PARALLEL_LEVEL=1 "${SOURCE_DIR}/scripts/build"
    RESULT_VARIABLE result)
  file(STRINGS "${WORK_DIR}/calls" calls)
  set(expected_calls "--preset ${expected_preset};--build ${expected_folder} -j 1")
  preset_value("${expected_preset}" CMAKE_COMPILE_WARNING_AS_ERROR werror)
  if(NOT result EQUAL 0 OR NOT calls STREQUAL expected_calls OR NOT werror STREQUAL expected_werror)
    message(SEND_ERROR "CI=${ci} KALEIDRA_PRESET=${chosen}: scripts/build called cmake with [${calls}] "
      "(exit ${result}), expected [${expected_calls}]; warnings as errors: '${werror}', expected ${expected_werror}")
  endif()
endforeach()

preset_value(asan CMAKE_CXX_FLAGS asan_flags)
if(NOT asan_flags MATCHES "-fsanitize=[^ ]*float-cast-overflow" OR NOT asan_flags MATCHES "-fno-sanitize-recover=[^ ]*float-cast-overflow")
  message(SEND_ERROR "the asan preset does not check float casts, or lets them go on: ${asan_flags}")
endif()
