# Runs PROGRAM on the event script EVENTS, after the arguments of the list
# ARGS when given, with a fresh --data folder DATA (without DATA the program
# chooses its data folder). RUNS (default 1) runs it that many times in a
# row on that folder, so that each run after the first is a relaunch. EVENTS
# and EXPECTED may be lists: run N takes their Nth item (the last one for
# the runs past the end), and RUNS defaults to the number of EVENTS.
# With EXPECTED: the run must succeed and its standard output equal the file;
# with neither EXPECTED nor EXPECT_FAILURE it must only succeed.
# With EXPECT_FAILURE: the run must fail and standard error contain the text.
# With NARRATED: each comment line of EVENTS must show in the output, in
# order, and the output end with the last one (the run's closing line).
# With ABSENT (and DATA): after the runs no file under DATA holds that text.
# With MAX_COLUMNS: no line of standard output is longer than that.

# A file's text is searched whole, past any zero byte in it (the old rules
# end a variable's value at the first one).
cmake_policy(SET CMP0053 NEW)

set(events_list "${EVENTS}")
set(expected_list "${EXPECTED}")
list(LENGTH events_list events_count)
if(NOT DEFINED RUNS)
  set(RUNS ${events_count})
endif()
set(data_args)
if(DEFINED DATA)
  file(REMOVE_RECURSE "${DATA}")
  set(data_args --data "${DATA}")
endif()
# The Nth item of a list, or its last for N past the end.
function(item_for_run list run out)
  list(LENGTH list count)
  if(run GREATER count)
    set(run ${count})
  endif()
  math(EXPR index "${run} - 1")
  list(GET list ${index} item)
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

foreach(run RANGE 1 ${RUNS})
  item_for_run("${events_list}" ${run} EVENTS)
  if(DEFINED EXPECTED)
    item_for_run("${expected_list}" ${run} EXPECTED)
  endif()
  execute_process(
    COMMAND "${PROGRAM}" ${ARGS} --events "${EVENTS}" --quiet ${data_args}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(DEFINED EXPECT_FAILURE)
    if(status EQUAL 0)
      message(FATAL_ERROR "expected run ${run} to fail; output:\n${out}")
    endif()
    string(FIND "${err}" "${EXPECT_FAILURE}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "standard error of run ${run} lacks '${EXPECT_FAILURE}':\n${err}")
    endif()
    continue()
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run ${run} failed (${status}):\n${err}\noutput:\n${out}")
  endif()
  if(NARRATED)
    file(STRINGS "${EVENTS}" comments REGEX "^[ \t]*#")
    set(offset 0)
    set(last "")
    foreach(comment IN LISTS comments)
      string(REGEX REPLACE "^[ \t]*# ?" "" text "${comment}")
      if(text STREQUAL "")
        continue()
      endif()
      string(SUBSTRING "${out}" ${offset} -1 rest)
      string(FIND "${rest}" "${text}\n" found)
      if(found EQUAL -1)
        message(FATAL_ERROR "run ${run} does not narrate, in its place, '${text}':\n${out}")
      endif()
      string(LENGTH "${text}" length)
      math(EXPR offset "${offset} + ${found} + ${length}")
      set(last "${text}")
    endforeach()
    string(LENGTH "${out}" out_length)
    math(EXPR end "${offset} + 1")
    if(NOT end EQUAL out_length)
      message(FATAL_ERROR "run ${run} does not end with its last comment, '${last}':\n${out}")
    endif()
  endif()
  if(DEFINED MAX_COLUMNS)
    # MAX_COLUMNS + 1 characters with no line end among them.
    math(EXPR too_many "${MAX_COLUMNS} + 1")
    string(REPEAT "[^\n]" ${too_many} too_long)
    string(REGEX MATCH "[^\n]*${too_long}[^\n]*" line "${out}")
    if(NOT line STREQUAL "")
      message(FATAL_ERROR "run ${run} prints a line longer than ${MAX_COLUMNS} columns:\n${line}\noutput:\n${out}")
    endif()
  endif()
  if(NOT DEFINED EXPECTED)
    continue()
  endif()
  file(READ "${EXPECTED}" expected)
  if(NOT out STREQUAL expected)
    set(actual "${CMAKE_CURRENT_BINARY_DIR}/actual.txt")
    if(DEFINED DATA)
      set(actual "${DATA}/actual.txt")
    endif()
    file(WRITE "${actual}" "${out}")
    message(FATAL_ERROR "output of run ${run} differs from ${EXPECTED} (actual in ${actual}):\n${out}")
  endif()
endforeach()
if(DEFINED ABSENT AND DEFINED DATA)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${DATA}/*")
  foreach(path IN LISTS files)
    file(READ "${path}" content)
    string(FIND "${content}" "${ABSENT}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${path} holds '${ABSENT}'")
    endif()
  endforeach()
endif()
