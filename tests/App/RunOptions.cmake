# Bad command lines of scripts/run (PROGRAM): each row's arguments (split at
# commas) must end the run with status 2 before the app starts, and standard
# error must be the row's message (a line starting with it) and, for a bad
# option, the pointer to --help, with no more lines: not the whole usage.
# WORK is a scratch folder for the data folders the rows name. Then a run
# with options in their "=" forms must start the app.
cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/a-file" "")
file(WRITE "${WORK}/quit.events" "quit\n")
set(read_only "${WORK}/read-only")
file(MAKE_DIRECTORY "${read_only}")
file(CHMOD "${read_only}" PERMISSIONS OWNER_READ OWNER_EXECUTE)
# The superuser writes in any folder of an ordinary file system; sysfs takes
# no new file from anyone.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(read_only /sys)
endif()

set(hint "scripts/run --help lists the options")
set(rows
  "--events|--events needs a file|${hint}"
  "--events,--preview|--events needs a file|${hint}"
  "--events,no-such.events|cannot read the events file 'no-such.events': there is no such file|${hint}"
  "--events,${WORK}|cannot read the events file '${WORK}': it is a folder|${hint}"
  "--community|--community needs a file|${hint}"
  "--community,no-such.json|cannot read the community file 'no-such.json': there is no such file|${hint}"
  "--,--data,${WORK}/data|--data is an option of scripts/run: give it before '--'|${hint}"
  "--,--clock,system,--package,x|scripts/run gives the app its package: --preview for the preview edition's|${hint}"
  "--build-dir,${WORK}/unbuilt|${WORK}/unbuilt/bin/VellicorApp is not built (drop --no-build to build it)"
  "--data|--data needs a folder|${hint}"
  "--build-dir|--build-dir needs a folder|${hint}"
  "--bogus|unknown option '--bogus'|${hint}"
  "--events=no-such.events|cannot read the events file 'no-such.events': there is no such file|${hint}"
  "--events=|--events needs a file|${hint}"
  "--community=no-such.json|cannot read the community file 'no-such.json': there is no such file|${hint}"
  "--data=${WORK}/a-file|cannot use '${WORK}/a-file' as the data folder: it is a file"
  "--data,${WORK}/a-file|cannot use '${WORK}/a-file' as the data folder: it is a file"
  "--data,${WORK}/a-file/data|cannot create the data folder '${WORK}/a-file/data': "
  "--data,${read_only}|cannot write in the data folder '${read_only}': ")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 arguments)
  string(REPLACE "," ";" arguments "${arguments}")
  list(GET parts 1 expected)
  list(LENGTH parts count)
  set(expected_lines "scripts/run: ${expected}")
  if(count GREATER 2)
    list(GET parts 2 second)
    list(APPEND expected_lines "${second}")
  endif()
  execute_process(
    COMMAND "${PROGRAM}" --no-build --build-dir "${BUILD_DIR}" ${arguments} --events "${WORK}/quit.events"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 2)
    message(SEND_ERROR "scripts/run ${arguments}: status ${status}, not 2:\n${err}")
  endif()
  if(NOT out STREQUAL "")
    message(SEND_ERROR "scripts/run ${arguments}: the app started:\n${out}")
  endif()
  string(REGEX REPLACE "\n$" "" err_text "${err}")
  string(REPLACE "\n" ";" err_lines "${err_text}")
  list(LENGTH err_lines err_count)
  list(LENGTH expected_lines expected_count)
  if(NOT err_count EQUAL expected_count)
    message(SEND_ERROR "scripts/run ${arguments}: ${err_count} lines on standard error, not ${expected_count}:\n${err}")
    continue()
  endif()
  foreach(i RANGE 1 ${expected_count})
    math(EXPR index "${i} - 1")
    list(GET err_lines ${index} line)
    list(GET expected_lines ${index} wanted)
    string(FIND "${line}" "${wanted}" found)
    if(NOT found EQUAL 0)
      message(SEND_ERROR "scripts/run ${arguments}: line ${i} of standard error is not '${wanted}...':\n${err}")
    endif()
  endforeach()
endforeach()
file(CHMOD "${WORK}/read-only" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The "=" forms of the options that take a value run the app as the others do.
execute_process(
  COMMAND "${PROGRAM}" --no-build --build-dir=${BUILD_DIR} --events=${WORK}/quit.events --data=${WORK}/equals-data
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${WORK}/equals-data")
  message(SEND_ERROR "scripts/run with --build-dir=, --events= and --data=: status ${status}, and the data "
                     "folder ${WORK}/equals-data made or not:\n${err}")
endif()

# The app's help, through scripts/run, prints the same in two runs, and every
# path it names (the program, its default package) is there after them.
foreach(run first second)
  execute_process(
    COMMAND "${PROGRAM}" --no-build --build-dir "${BUILD_DIR}" -- --help
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "\nOptions:\n")
    message(SEND_ERROR "scripts/run -- --help: status ${status}, and no options listed:\n${err}\n${out}")
  endif()
  set(${run} "${out}")
endforeach()
if(NOT first STREQUAL second)
  message(SEND_ERROR "scripts/run -- --help prints another text in a second run:\n${first}\n---\n${second}")
endif()
string(REGEX MATCHALL "[ =]/[^ \n]+" named "${second}")
if(named STREQUAL "")
  message(SEND_ERROR "scripts/run -- --help names no program or package:\n${second}")
endif()
foreach(path IN LISTS named)
  string(SUBSTRING "${path}" 1 -1 path)
  if(NOT EXISTS "${path}")
    message(SEND_ERROR "scripts/run -- --help names ${path}, which is gone after the run:\n${second}")
  endif()
endforeach()
