# One test program per folder of *Test.cpp files, compiled in unity batches
# (cmake/VellicorUnityBuild.cmake): linking a program per file cost more than
# compiling the tests. CTest still runs each test on its own (its test name
# is its suite and test name, whatever program holds it; but see
# VELLICOR_TEST_BATCHES below), registered through
# gtest_discover_tests and compiled with the test programs' shared
# precompiled header.
#
# The files named in THREADED (their tests' work runs on other threads) make,
# in the ThreadSanitizer build, a second program of the folder,
# <label>ThreadedTests, which the ThreadSanitizer stage of scripts/test builds
# through the target VellicorThreadedTests without the rest. Other builds
# compile them into the folder's one program with its other files: a program
# of their own would compile the headers and templates they share with the
# folder's other tests a second time.
#
#   vellicor_add_test_dir(DIR <dir> LABEL <label> [NAME <name>]
#                         [LIBRARIES <libs...>] [THREADED <file names without .cpp...>])
#
# NAME (default: the label) names the programs, <name>Tests and
# <name>ThreadedTests, for a label with more than one folder.
#
# With VELLICOR_TEST_BATCHES on, CTest runs each program's tests in a few
# processes instead of one process per test: <program>.batch-<i>-of-<n>,
# each a GoogleTest shard of about two dozen tests (a shard for every three
# test files). The sanitizer stage of scripts/test uses it: an instrumented
# program spends a fifth of a second starting and checking for leaks at
# exit, more than most of its tests take. Every test still runs; the test
# main puts the process-wide state back after each test, as a new process
# would find it.
option(VELLICOR_TEST_BATCHES "Run each test program's tests in a few processes rather than one per test" OFF)
function(vellicor_add_test_dir)
  cmake_parse_arguments(ARG "" "DIR;LABEL;NAME" "LIBRARIES;SOURCES;THREADED" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${ARG_LABEL})
  endif()
  file(GLOB test_files CONFIGURE_DEPENDS ${ARG_DIR}/*Test.cpp)
  set(threaded_files "")
  foreach(name IN LISTS ARG_THREADED)
    if(NOT EXISTS ${ARG_DIR}/${name}.cpp)
      message(FATAL_ERROR "vellicor_add_test_dir: ${ARG_DIR}/${name}.cpp, named threaded, does not exist")
    endif()
    list(APPEND threaded_files ${ARG_DIR}/${name}.cpp)
  endforeach()
  list(REMOVE_ITEM test_files ${threaded_files})
  if(threaded_files AND NOT TARGET VellicorThreadedTests)
    add_custom_target(VellicorThreadedTests)
  endif()
  if(NOT test_files AND NOT threaded_files)
    return()
  endif()
  if(NOT VELLICOR_TSAN)
    # One program; its test batches stay those of the two programs it
    # replaces (see vellicor_add_test_program).
    vellicor_test_batch_count(batches "${test_files}")
    vellicor_test_batch_count(threaded_batches "${threaded_files}")
    math(EXPR batches "${batches} + ${threaded_batches}")
    vellicor_add_test_program(${ARG_NAME}Tests ${ARG_LABEL} "${test_files};${threaded_files}" "${ARG_SOURCES}"
      "${ARG_LIBRARIES}" ${batches})
    if(threaded_files)
      add_dependencies(VellicorThreadedTests ${ARG_NAME}Tests)
    endif()
    return()
  endif()
  if(test_files)
    vellicor_test_batch_count(batches "${test_files}")
    vellicor_add_test_program(${ARG_NAME}Tests ${ARG_LABEL} "${test_files}" "${ARG_SOURCES}" "${ARG_LIBRARIES}"
      ${batches})
  endif()
  if(threaded_files)
    vellicor_test_batch_count(batches "${threaded_files}")
    vellicor_add_test_program(${ARG_NAME}ThreadedTests ${ARG_LABEL} "${threaded_files}" "${ARG_SOURCES}"
      "${ARG_LIBRARIES}" ${batches})
    add_dependencies(VellicorThreadedTests ${ARG_NAME}ThreadedTests)
  endif()
endfunction()

# vellicor_test_batch_count(<variable> <files>): a batch for every three test
# files, none for none.
function(vellicor_test_batch_count variable files)
  list(LENGTH files file_count)
  math(EXPR batches "(${file_count} + 2) / 3")
  set(${variable} ${batches} PARENT_SCOPE)
endfunction()

# vellicor_add_test_program(<target> <label> <files> <sources> <libraries> <batches>)
function(vellicor_add_test_program target label files sources libraries batches)
  add_executable(${target} ${files} ${sources})
  target_link_libraries(${target} PRIVATE VellicorTestSupport ${libraries})
  # The code under test keeps the build's optimisation (it is compiled into
  # the libraries these programs link); the test files themselves need none,
  # and compile in about half the time with -Og instead of -O2.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -Og)
  endif()
  vellicor_use_test_precompiled_headers(${target})
  # Test files share more than library files do (GoogleTest, the fixtures'
  # headers) and are compiled in batches twice as large.
  math(EXPR VELLICOR_UNITY_BATCH_SIZE "${VELLICOR_UNITY_BATCH_SIZE} * 2")
  vellicor_unity_build(${target})
  if(VELLICOR_TEST_BATCHES)
    math(EXPR last "${batches} - 1")
    foreach(index RANGE ${last})
      set(name ${target}.batch-${index}-of-${batches})
      add_test(NAME ${name} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${batches};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label} TIMEOUT 120)
  endif()
endfunction()
