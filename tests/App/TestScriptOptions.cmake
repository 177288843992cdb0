# scripts/test (SCRIPT) on its command line: --help and -h print what it does
# and end, every other argument is refused with status 2, and neither starts
# anything of the run; called bare, as .ci/run (CI) calls it, it starts the
# run. Each call runs a copy of the script in WORK, a scratch folder holding
# only the script, its lib/ and .ci/run, with an install-deps (the run's
# first step) that only leaves a mark and fails: so a call that starts the
# run shows, and ends at once, whatever the code.
cmake_policy(SET CMP0007 NEW)
get_filename_component(scripts "${SCRIPT}" DIRECTORY)
get_filename_component(source "${scripts}" DIRECTORY)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/scripts" "${WORK}/.ci")
file(COPY "${SCRIPT}" "${scripts}/lib" DESTINATION "${WORK}/scripts")
file(COPY "${source}/.ci/run" DESTINATION "${WORK}/.ci")
set(mark "${WORK}/install-deps-ran")
file(WRITE "${WORK}/scripts/install-deps" "#!/bin/sh\ntouch '${mark}'\nexit 1\n")
file(CHMOD "${WORK}/scripts/install-deps" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The stages, as the script runs them.
file(STRINGS "${SCRIPT}" stages_line REGEX "^stages=\\(")
string(REGEX REPLACE "^stages=\\(([^)]*)\\).*" "\\1" stages "${stages_line}")
string(REPLACE " " ";" stages "${stages}")
list(LENGTH stages stage_count)
if(stage_count LESS 4)
  message(SEND_ERROR "no list of stages found in ${SCRIPT}: '${stages_line}'")
endif()

# Runs the copy of PROGRAM (a path under WORK) with the arguments after it;
# sets status, out, err and started (whether the run's first step ran).
function(call program)
  file(REMOVE "${mark}")
  execute_process(
    COMMAND "${WORK}/${program}" ${ARGN}
    WORKING_DIRECTORY "${WORK}"
    TIMEOUT 30
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(started OFF)
  if(EXISTS "${mark}")
    set(started ON)
  endif()
  foreach(name status out err started)
    set(${name} "${${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

foreach(option IN ITEMS --help -h)
  call(scripts/test ${option})
  if(started OR NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(SEND_ERROR "scripts/test ${option}: status ${status}, the run started: ${started}, "
                       "standard error:\n${err}\nstandard output:\n${out}")
    continue()
  endif()
  foreach(wanted "scripts/test" "scripts/test --help")
    if(NOT out MATCHES "\n   *${wanted}  ")
      message(SEND_ERROR "scripts/test ${option} gives no usage line '${wanted}', with what it does:\n${out}")
    endif()
  endforeach()
  # Each stage heads a line of its own, with what it does.
  foreach(stage IN LISTS stages)
    if(NOT out MATCHES "\n   *${stage}  +[a-z]")
      message(SEND_ERROR "scripts/test ${option} does not describe the stage '${stage}':\n${out}")
    endif()
  endforeach()
endforeach()

# Each row: the arguments (split at commas) and the one that is refused.
set(rows
  "--bogus|--bogus"
  "release|release"
  "--help=yes|--help=yes"
  "--bogus,--help|--bogus"
  "-,-h|-")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 arguments)
  list(GET parts 1 refused)
  string(REPLACE "," ";" arguments "${arguments}")
  call(scripts/test ${arguments})
  set(expected "scripts/test: unknown argument '${refused}'\nusage: scripts/test [--help]\n")
  if(started OR NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    message(SEND_ERROR "scripts/test ${arguments}: status ${status} (not 2), the run started: ${started}, "
                       "standard error (not '${expected}'):\n${err}\nstandard output:\n${out}")
  endif()
endforeach()

# Bare, and through .ci/run, the run starts (here it ends at its first step).
foreach(program IN ITEMS scripts/test .ci/run)
  call(${program})
  if(NOT started)
    message(SEND_ERROR "${program} did not start the run: status ${status}:\n${err}")
  endif()
endforeach()

if(EXISTS "${WORK}/build")
  message(SEND_ERROR "a call of scripts/test made ${WORK}/build")
endif()
