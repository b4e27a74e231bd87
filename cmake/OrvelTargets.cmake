# Shared target helpers: warnings, sanitizers, tests, benchmarks and fuzzers.

set(ORVEL_WARNINGS -Wall -Wextra)
if(ORVEL_WERROR)
  list(APPEND ORVEL_WARNINGS -Werror)
endif()

set(ORVEL_SAN_FLAGS "")
if(ORVEL_SANITIZE)
  string(REPLACE ";" "," _san "${ORVEL_SANITIZE}")
  set(ORVEL_SAN_FLAGS -fsanitize=${_san} -fno-omit-frame-pointer)
  if(_san MATCHES "undefined")
    list(APPEND ORVEL_SAN_FLAGS -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${ORVEL_SAN_FLAGS})
  add_link_options(${ORVEL_SAN_FLAGS})
endif()

if(ORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVEL_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(ORVEL_DECODER_ROOT ${PROJECT_SOURCE_DIR}/decoder)

# Our own code: warnings on (and errors in CI).
function(orvel_own target)
  target_compile_options(${target} PRIVATE ${ORVEL_WARNINGS})
endfunction()

# One static library per source folder. decoder/ is the one include root of decoder code, whose
# headers are included by their path from there ("Common/Log.h"); a library elsewhere (test-only
# tools, the other programs) offers its own folder for its local includes.
function(orvel_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  cmake_path(IS_PREFIX ORVEL_DECODER_ROOT ${CMAKE_CURRENT_SOURCE_DIR} in_decoder)
  if(in_decoder)
    target_include_directories(${name} PUBLIC ${ORVEL_DECODER_ROOT} ${A_PUBLIC_INCLUDES})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_PUBLIC_INCLUDES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  orvel_own(${name})
endfunction()

# Links the given libraries whole into target, so that objects which register themselves by static
# construction (and that nothing refers to) are kept. The libraries are also linked normally, which
# keeps the build order and adds nothing twice.
function(orvel_link_whole target)
  foreach(lib ${ARGN})
    target_link_libraries(${target} PRIVATE ${lib})
    target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
  endforeach()
endfunction()

# One GoogleTest program, registered with ctest test by test.
function(orvel_test name)
  if(ORVEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  orvel_own(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS unit ${A_PROPERTIES})
  # The whole program once more in one process, its tests in shuffled order, so that a test which
  # depends on what ran before it in the process shows. gtest prints the seed; GTEST_RANDOM_SEED
  # repeats an order.
  add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.whole PROPERTIES LABELS whole TIMEOUT 900)
endfunction()

# One Google Benchmark program: built, never run by ctest.
function(orvel_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
  # bench/ holds the helpers the benchmark programs share (BusyLoad.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  orvel_own(${name})
endfunction()

# One libFuzzer target. ctest replays its kept corpus and runs it briefly.
function(orvel_fuzzer name)
  if(NOT ORVEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  orvel_own(${name})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  add_test(NAME ${name}.replay COMMAND ${name} -runs=0 ${corpus})
  add_test(NAME ${name}.run
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${work} -DCORPUS=${corpus}
            -DSECONDS=${A_SECONDS} -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name}.replay ${name}.run PROPERTIES LABELS fuzz TIMEOUT 300
                       ENVIRONMENT ORVEL_NO_RT=1)
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, so new folders need no edit here.
function(orvel_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
